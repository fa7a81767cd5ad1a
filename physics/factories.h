// Actor factories: a few game-level numbers in, an actor of gScene out.
#pragma once

#include "physics/nx/NxPhysics.h"

// A dynamic sphere of the given radius (world units) and total mass (kg), centred at position.
NxActor *createSphereActor(NxVec3 position, float radius, float mass, NxMaterialIndex materialIndex);
// A static box with the given half extents (world units), centred at position.
NxActor *createBoxActor(NxVec3 position, NxVec3 halfExtents);

// The one SDK object and the one scene of the game: created at start, stepped once per
// frame, released at exit.
#pragma once

#include "physics/nx/NxPhysics.h"

extern NxPhysicsSDK *gPhysicsSDK; ///< the SDK; null until initPhysics, and for good if creation failed
extern NxScene *gScene;           ///< the scene every part of the game creates actors in
extern const float gTimeStep;     ///< seconds simulated per frame (1/60)

void initPhysics();
void setupMaterials();
void stepPhysics();
void releasePhysics();

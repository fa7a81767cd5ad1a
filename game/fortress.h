// The battlefield built once at start: the fortress the player stands on, the eight spawn
// points of the enemy waves, and the actor groups by which contacts are told apart.
#pragma once

#include <vector>

#include "physics/nx/NxPhysics.h"

const NxActorGroup ACTOR_GROUP_FORTRESS = 1;
const NxActorGroup ACTOR_GROUP_ENEMY = 2;
const NxActorGroup ACTOR_GROUP_PROJECTILE = 3;

struct Fortress {
    NxVec3 position;        ///< centre of the box, world units
    NxVec3 halfExtents;     ///< half size along x, y, z, world units
    NxActor *actor = nullptr; ///< the static box; owned by the scene
};

extern Fortress *gFortress;               ///< allocated once by initGame, never freed
extern std::vector<NxVec3> gSpawnPoints;  ///< the eight wave spawn points, on the ground

void createFortress();
void createSpawnPoints();

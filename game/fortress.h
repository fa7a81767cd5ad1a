// The battlefield built once at start: the fortress the player stands on, the eight spawn
// points of the enemy waves, and the actor groups by which contacts are told apart.
#pragma once

#include "game/state.h"

const NxActorGroup ACTOR_GROUP_FORTRESS = 1;
const NxActorGroup ACTOR_GROUP_ENEMY = 2;
const NxActorGroup ACTOR_GROUP_PROJECTILE = 3;

void createFortress();
void createSpawnPoints();

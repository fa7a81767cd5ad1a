// Enemy waves: a countdown of game ticks, a wave of enemy spheres at the spawn points, each
// pushed once toward the origin, and the ammunition bonus of every wave.
#pragma once

#include "game/state.h"

void tickGame();
void spawnWave();
void spawnEnemy(NxVec3 position, float radius, float strength);
void pushListedEnemies();
NxVec3 applyForce(NxActor *actor, NxVec3 &direction, float strength);

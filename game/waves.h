// Enemy waves: a countdown of game ticks, a wave of enemy spheres at the spawn points, each
// pushed once toward the origin, and the ammunition bonus of every wave.
#pragma once

#include <vector>

#include "physics/nx/NxPhysics.h"

struct Enemy {
    NxVec3 direction;          ///< direction of the push
    NxActor *actor = nullptr;  ///< may be null
    float force = 0;           ///< strength by which direction is multiplied
};

extern int gWaveTimer;     ///< ticks left before the next wave
extern int gWaveInterval;  ///< ticks the timer restarts from after a wave
extern int gSpawnChance;   ///< percent; a point spawns when rand() % 100 <= this
extern float gEnemyForce;  ///< push strength of new enemies
extern std::vector<Enemy> gEnemies;

void tickGame();
void spawnWave();
void spawnEnemy(NxVec3 position, float radius, float strength);
void pushListedEnemies();
NxVec3 applyForce(NxActor *actor, NxVec3 &direction, float strength);

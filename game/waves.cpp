/*
 * Runs the wave countdown and the players' charging, once per unpaused tick. stepPhysics calls
 * tickGame just before simulate, so the push given to a new enemy acts in that same step. A wave
 * draws from std::rand, which initGame seeds, so the same seed and the same order of draws give
 * the same wave.
 */
#include "game/waves.h"

#include <cstdlib>

#include "game/contacts.h"
#include "game/events.h"
#include "game/fortress.h"
#include "game/shooting.h"
#include "physics/factories.h"

namespace {
const float kEnemyMass = 5.0f;               // kg
const NxMaterialIndex kEnemyMaterial = 2;
const int kWaveAmmoBonus = 5;
const int kSpawnChanceGrowth = 1;            // percent per wave
const float kEnemyForceGrowth = 0.5f;        // per wave
} // namespace

void tickGame()
{
    // A wave falls on the tick that finds 0, so with an interval of 600 waves come at ticks 1, 602
    // and 1203.
    if (gWaveTimer > 0) {
        --gWaveTimer;
    } else {
        spawnWave();
        pushListedEnemies();
        gWaveTimer = gWaveInterval;
        gAmmo += kWaveAmmoBonus;
    }
    // Charging follows the tick's input: a press in one tick and a release in the next fire at 50.
    for (int i = 0; i < gPlayerCount; ++i)
        if (gPlayers[i].present)
            chargeShot(gPlayers[i]);
}

void spawnWave()
{
    // Draw order matters for reproducible waves: each point's chance, then its radius only
    // if it spawns.
    NxVec3 sum(0, 0, 0);
    int spawned = 0;
    for (std::size_t i = 0; i < gSpawnPoints.size(); ++i) {
        int r = std::rand() % 100;
        // At 50 this passes 51 of the 100 remainders; from the 50th wave, at 99, every point
        // spawns.
        if (r <= gSpawnChance) {
            float radius = static_cast<float>(std::rand() % 3 + 1);
            spawnEnemy(gSpawnPoints[i], radius, gEnemyForce);
            sum += gSpawnPoints[i];
            ++spawned;
        }
    }
    if (spawned > 0)
        postGameEvent(GameEventKind::wave, sum * (1.0f / float(spawned)));
    gSpawnChance += kSpawnChanceGrowth;
    gEnemyForce += kEnemyForceGrowth;
}

void spawnEnemy(NxVec3 position, float radius, float strength)
{
    NxActor *actor = createSphereActor(position, radius, kEnemyMass, kEnemyMaterial);
    if (actor)
        actor->setGroup(ACTOR_GROUP_ENEMY);
    // Toward the origin, not normalised: corner points push harder than axis points.
    NxVec3 direction = -position;
    applyForce(actor, direction, strength);
}

void pushListedEnemies()
{
    for (std::size_t i = 0; i < gEnemies.size(); ++i)
        applyForce(gEnemies[i].actor, gEnemies[i].direction, gEnemies[i].force);
}

// A direction 100 long at strength 20 gives a force of 2000. With a null actor the force is only
// returned.
NxVec3 applyForce(NxActor *actor, NxVec3 &direction, float strength)
{
    NxVec3 force(strength * direction.x, strength * direction.y, strength * direction.z);
    if (actor)
        actor->addForce(force, NX_FORCE, true);
    return force;
}

#include "game/shooting.h"

#include <cmath>

#include "game/events.h"
#include "game/fortress.h"
#include "game/player.h"
#include "physics/factories.h"
#include "physics/scene.h"

namespace {
const float kChargeStep = 50;
const float kProjectileRadius = 0.1f; // world units
const float kProjectileMass = 0.5f;   // kg
const float kOutOfPlay = 500;         // world units from the fortress, across the ground
const double kPi = 3.1415927;
NxVec3 eyePosition(const Player &player)
{
    return NxVec3(player.eye[0], player.eye[1], player.eye[2]);
}
} // namespace

void onGameButton(Player &player, GameButton button, bool down)
{
    const unsigned bit = 1u << static_cast<unsigned>(button);
    player.buttonsHeld = down ? player.buttonsHeld | bit : player.buttonsHeld & ~bit;
    if (down) {
        player.charging = true;
    } else if (!gPaused && gAmmo > 0) {
        fireProjectile(player);
        gAmmo -= 1;
    } else if (!gPaused) {
        postGameEvent(GameEventKind::emptyClick, eyePosition(player), 1, playerIndex(player));
    }
}

void fireProjectile(Player &player)
{
    float a = static_cast<float>(player.yaw / 180.0 * kPi);
    float b = static_cast<float>(player.pitch / 180.0 * kPi);
    // Not normalised: the horizontal part is not scaled by cos b.
    NxVec3 direction(std::sin(a), -std::sin(b), -std::cos(a));
    NxActor *projectile = createSphereActor(eyePosition(player), kProjectileRadius, kProjectileMass,
                                            static_cast<NxMaterialIndex>(player.projectileType));
    if (projectile) {
        projectile->setGroup(ACTOR_GROUP_PROJECTILE);
        projectile->userData = &player;
    }
    NxVec3 force = direction * player.shotPower;
    if (projectile)
        projectile->addForce(force, NX_FORCE, true);
    postGameEvent(GameEventKind::shot, eyePosition(player), player.shotPower / SHOT_MAX_CHARGE,
                  playerIndex(player));
    player.shotPower = 0;
    player.charging = false;
}

void chargeShot(Player &player)
{
    if (!player.charging)
        return;
    player.shotPower += kChargeStep;
    if (player.shotPower >= SHOT_MAX_CHARGE)
        player.shotPower = SHOT_MAX_CHARGE;
}

void onGameButton(GameButton button, bool down)
{
    onGameButton(gPlayer, button, down);
}

void fireProjectile()
{
    fireProjectile(gPlayer);
}

void chargeShot()
{
    chargeShot(gPlayer);
}

int shooterOf(const NxActor &actor)
{
    for (int i = 0; i < MAX_PLAYERS; ++i)
        if (actor.userData == &gPlayers[i])
            return i;
    return -1;
}

// A missed shot rolls on for minutes, since only the angular damping slows a sphere rolling
// without slipping, and ends thousands of units away. Past kOutOfPlay nothing of the game
// reaches it: the enemies come from at most 142 units out, the view ends 100 units ahead of the
// eye (a little farther in the corners of very wide windows), and a projectile there is smaller
// than a pixel. There, once it rolls on the ground, it is put to rest where it is, and like any
// sleeping body it leaves the world's step. Something that touches it wakes it as it wakes any
// sleeping body (an enemy that reaches it scores a hit); the next step puts it back to rest.
// Without this every missed shot of the last minutes is still simulated, and a long game's world
// step grows with them.
void restProjectilesOutOfPlay()
{
    const NxVec3 centre = gFortress ? gFortress->position : NxVec3(0, 0, 0);
    // Only what moved in the step: the resting projectiles, soon most of the world, cost nothing.
    NxU32 count = 0;
    const NxActiveTransform *moved = gScene->getActiveTransforms(count);
    for (NxU32 i = 0; i < count; ++i) {
        NxActor *actor = moved[i].actor;
        if (actor->getGroup() != ACTOR_GROUP_PROJECTILE || actor->isSleeping())
            continue;
        const NxVec3 p = moved[i].actor2World.t;
        const float dx = p.x - centre.x, dz = p.z - centre.z;
        const bool onTheGround = p.y <= 2 * kProjectileRadius && std::fabs(actor->getLinearVelocity().y) <= 1;
        if (onTheGround && dx * dx + dz * dz >= kOutOfPlay * kOutOfPlay)
            actor->putToSleep();
    }
}

#include "game/shooting.h"

#include <cmath>

#include "common/gl.h"
#include "game/contacts.h"
#include "game/events.h"
#include "game/fortress.h"
#include "game/player.h"
#include "physics/factories.h"

float gShotPower = 0;
bool gCharging = false;

namespace {
const float kChargeStep = 50;
const float kProjectileRadius = 0.1f; // world units
const float kProjectileMass = 0.5f;   // kg
const double kPi = 3.1415927;
NxVec3 eyePosition()
{
    return NxVec3(gCameraPos[0], gCameraPos[1], gCameraPos[2]);
}
} // namespace

void onMouseButton(int button, int state, int, int)
{
    // The wheel comes as presses and releases of buttons 3 and 4; only the three real buttons
    // charge and fire.
    if (button != GLUT_LEFT_BUTTON && button != GLUT_MIDDLE_BUTTON && button != GLUT_RIGHT_BUTTON)
        return;
    if (state == GLUT_DOWN)
        gCharging = true;
    if (state == GLUT_UP && !gPaused && gAmmo > 0) {
        fireProjectile();
        gAmmo -= 1;
    } else if (state == GLUT_UP && !gPaused) {
        postGameEvent(GameEventKind::emptyClick, eyePosition());
    }
}

void fireProjectile()
{
    float a = static_cast<float>(gYaw / 180.0 * kPi);
    float b = static_cast<float>(gPitch / 180.0 * kPi);
    // Not normalised: the horizontal part is not scaled by cos b.
    NxVec3 direction(std::sin(a), -std::sin(b), -std::cos(a));
    NxActor *projectile = createSphereActor(NxVec3(gCameraPos[0], gCameraPos[1], gCameraPos[2]),
                                            kProjectileRadius, kProjectileMass,
                                            static_cast<NxMaterialIndex>(gProjectileType));
    if (projectile)
        projectile->setGroup(ACTOR_GROUP_PROJECTILE);
    NxVec3 force = direction * gShotPower;
    if (projectile)
        projectile->addForce(force, NX_FORCE, true);
    postGameEvent(GameEventKind::shot, eyePosition(), gShotPower / SHOT_MAX_CHARGE);
    gShotPower = 0;
    gCharging = false;
}

void chargeShot()
{
    if (!gCharging)
        return;
    gShotPower += kChargeStep;
    if (gShotPower >= SHOT_MAX_CHARGE)
        gShotPower = SHOT_MAX_CHARGE;
}

#include "game/player.h"

#include <cmath>

#include "game/fortress.h"

namespace {

const float kPi = 3.1415927f;
const float kForwardStep = 0.3f; // world units per key press
const float kOtherStep = 0.2f;
const float kPitchMin = 300, kPitchMax = 400;

// Moves the eye along (dx, dz) in the ground plane unless that would leave the fortress top.
void step(float length, float dx, float dz)
{
    float x = gCameraPos[0] + length * dx;
    float z = gCameraPos[2] + length * dz;
    if (isMoveBlocked(x, z))
        return;
    gCameraPos[0] = x;
    gCameraPos[2] = z;
}

} // namespace

void turnViewBy(int dx, int dy)
{
    gYaw += gPlayer.lookSensitivity * dx;
    gPitch += (gPlayer.invertLook ? -gPlayer.lookSensitivity : gPlayer.lookSensitivity) * dy;
    if (gPitch > kPitchMax)
        gPitch = kPitchMax;
    else if (gPitch < kPitchMin)
        gPitch = kPitchMin;
}

void applyPlayerKey(unsigned char key)
{
    float theta = gYaw / 180.0f * kPi;
    float s = std::sin(theta), c = std::cos(theta);
    switch (key) {
    case 'p': gPaused = !gPaused; return;
    case 'z': gProjectileType = 1; return;
    case 'x': gProjectileType = 2; return;
    case 'c': gProjectileType = 3; return;
    case 'v': gProjectileType = 4; return;
    default: break;
    }
    if (gPaused)
        return;
    switch (key) {
    case 'w': step(kForwardStep, s, -c); break;  // forward F = (sin, -cos)
    case 's': step(kOtherStep, -s, c); break;    // back -F
    case 'd': step(kOtherStep, c, s); break;     // right R = (cos, sin)
    case 'a': step(kOtherStep, -c, -s); break;   // left -R
    default: break;
    }
}

bool isMoveBlocked(float x, float z)
{
    if (!gFortress)
        return false;
    const NxVec3 &c = gFortress->position, &h = gFortress->halfExtents;
    return x >= c.x + h.x || x <= c.x - h.x || z >= c.z + h.z || z <= c.z - h.z;
}

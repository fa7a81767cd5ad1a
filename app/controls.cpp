#include "app/controls.h"

#include <cmath>
#include <cstdlib>

#include "common/gl.h"
#include "game/fortress.h"

float gCameraPos[3] = {0, 0, 0};
float gYaw = 0;
float gPitch = 15.0f;
int gLastMouseX = 0, gLastMouseY = 0;
bool gPaused = false;
int gProjectileType = 1;

namespace {

const float kPi = 3.1415927f;
const float kForwardStep = 0.3f; // world units per key press
const float kOtherStep = 0.2f;
const float kTurnPerPixel = 0.8f; // degrees
const float kPitchMin = 300, kPitchMax = 400;
const unsigned char kEscape = 27;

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

void onKeyboard(unsigned char key, int, int)
{
    float theta = gYaw / 180.0f * kPi;
    float s = std::sin(theta), c = std::cos(theta);
    switch (key) {
    case kEscape: std::exit(0);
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

void turnView(int x, int y)
{
    int dx = x - gLastMouseX, dy = y - gLastMouseY;
    gYaw += kTurnPerPixel * dx;
    gPitch += kTurnPerPixel * dy;
    gLastMouseX = x;
    gLastMouseY = y;
    if (gPitch > kPitchMax)
        gPitch = kPitchMax;
    else if (gPitch < kPitchMin)
        gPitch = kPitchMin;
}

void onMouseMotion(int x, int y)
{
    turnView(x, y);
    glutPostRedisplay();
}

bool isMoveBlocked(float x, float z)
{
    if (!gFortress)
        return false;
    const NxVec3 &c = gFortress->position, &h = gFortress->halfExtents;
    return x >= c.x + h.x || x <= c.x - h.x || z >= c.z + h.z || z <= c.z - h.z;
}

void applyCameraTransform()
{
    glRotatef(gPitch, 1, 0, 0);
    glRotatef(gYaw, 0, 1, 0);
    glTranslatef(-gCameraPos[0], -gCameraPos[1], -gCameraPos[2]);
}

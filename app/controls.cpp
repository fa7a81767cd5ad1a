#include "app/controls.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/hud.h"
#include "app/overlay.h"
#include "app/sound.h"
#include "common/gl.h"
#include "game/fortress.h"
#include "game/shooting.h"

float gCameraPos[3] = {0, 0, 0};
float gYaw = 0;
// 15 degrees down, written inside the clamp interval [300, 400] so that the first motion does
// not snap the view up to 300.
float gPitch = 375.0f;
// Where the pointer is put at start (initGraphics), so the first motion turns by its own
// movement.
int gLastMouseX = 512, gLastMouseY = 384;
bool gPaused = false;
int gProjectileType = 1;
float gLookSensitivity = 0.8f;
bool gInvertLook = false;
unsigned gMouseButtonsHeld = 0;

namespace {

const float kPi = 3.1415927f;
const float kForwardStep = 0.3f; // world units per key press
const float kOtherStep = 0.2f;
const float kPitchMin = 300, kPitchMax = 400;
const unsigned char kEscape = 27;
// The pointer is brought back to the middle once it comes this close to an edge, as a share of
// the window's smaller side.
const int kRecentreMarginDivisor = 8;
// A warp whose own motion event has not come within this time is forgotten (milliseconds).
const int kWarpEventWait = 250;

// The pointer warp in flight: its target, and when it was asked for (GLUT elapsed ms).
bool gWarpPending = false;
int gWarpX = 0, gWarpY = 0;
int gWarpTime = 0;
// The next motion sets the pointer position without turning (the pointer came into the window).
bool gPointerPositionLost = false;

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
    case 'm': setSoundMuted(!isSoundMuted()); return;
    case 'z': gProjectileType = 1; return;
    case 'x': gProjectileType = 2; return;
    case 'c': gProjectileType = 3; return;
    case 'v': gProjectileType = 4; return;
    case 'h': toggleHelp(); return;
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
    gYaw += gLookSensitivity * dx;
    gPitch += (gInvertLook ? -gLookSensitivity : gLookSensitivity) * dy;
    gLastMouseX = x;
    gLastMouseY = y;
    if (gPitch > kPitchMax)
        gPitch = kPitchMax;
    else if (gPitch < kPitchMin)
        gPitch = kPitchMin;
}

void warpPointer(int x, int y)
{
    gWarpPending = true;
    gWarpX = x;
    gWarpY = y;
    gWarpTime = glutGet(GLUT_ELAPSED_TIME);
    glutWarpPointer(x, y);
}

void forgetPointerPosition()
{
    gPointerPositionLost = true;
}

void onPointerEntry(int state)
{
    // Outside, or behind another window, the pointer moved without motion events; the way in
    // is a jump from where it was last seen. X reports an entry for every way back in: crossing
    // the border, the window mapped or raised under the pointer, another program's pointer
    // grab ending (a window manager's focus switch). GLUT has no focus callback; while the
    // pointer stays inside, motion reaches the window whatever has the focus.
    if (state == GLUT_ENTERED)
        forgetPointerPosition();
}

void onMouseButtonEvent(int button, int state, int x, int y)
{
    if (button == GLUT_LEFT_BUTTON || button == GLUT_MIDDLE_BUTTON || button == GLUT_RIGHT_BUTTON) {
        const unsigned bit = 1u << button;
        gMouseButtonsHeld = state == GLUT_DOWN ? gMouseButtonsHeld | bit : gMouseButtonsHeld & ~bit;
    }
    onMouseButton(button, state, x, y);
}

void onMouseMotion(int x, int y)
{
    if (gWarpPending && glutGet(GLUT_ELAPSED_TIME) - gWarpTime > kWarpEventWait)
        gWarpPending = false;
    if (gWarpPending && x == gWarpX && y == gWarpY) {
        // The warp's own event: the pointer moved, the player did not. Events queued before it
        // still carry positions from before the warp and were measured from there.
        gWarpPending = false;
        gPointerPositionLost = false;
        gLastMouseX = x;
        gLastMouseY = y;
        return;
    }
    if (gPointerPositionLost) {
        // The first motion after the pointer came in: where it is now is the new start.
        gPointerPositionLost = false;
        gLastMouseX = x;
        gLastMouseY = y;
    } else {
        turnView(x, y);
    }
    const int width = glutGet(GLUT_WINDOW_WIDTH), height = glutGet(GLUT_WINDOW_HEIGHT);
    const int margin = std::min(width, height) / kRecentreMarginDivisor;
    if (!gWarpPending && (x < margin || y < margin || x >= width - margin || y >= height - margin))
        warpPointer(width / 2, height / 2);
    glutPostRedisplay();
}

void onSpecialKey(int key, int, int)
{
    switch (key) {
    case GLUT_KEY_F1: gShowFrameRate = !gShowFrameRate; break;
    case GLUT_KEY_F11: glutFullScreenToggle(); break;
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

void applyCameraTransform()
{
    glRotatef(gPitch, 1, 0, 0);
    glRotatef(gYaw, 0, 1, 0);
    glTranslatef(-gCameraPos[0], -gCameraPos[1], -gCameraPos[2]);
}

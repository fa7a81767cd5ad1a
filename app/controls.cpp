#include "app/controls.h"

#include <algorithm>

#include "app/coop.h"
#include "app/hud.h"
#include "app/input.h"
#include "app/player_extras.h"
#include "app/session.h"
#include "app/settings.h"
#include "app/sound.h"
#include "common/gl.h"

namespace {

// Where the pointer is put at start (initGraphics), so the first motion turns by its own
// movement: the middle of the 1024 x 768 window.
const int kStartMouseX = 512, kStartMouseY = 384;

} // namespace

int gLastMouseX = kStartMouseX, gLastMouseY = kStartMouseY;

namespace {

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

} // namespace

void resetControls()
{
    gLastMouseX = kStartMouseX;
    gLastMouseY = kStartMouseY;
    gWarpPending = false;
    gPointerPositionLost = false;
    gReplayInput = false;
    gReplayPaused = false;
    clearTickInput();
}

bool gFullScreen = false;

namespace {

// A key the settings bind: the window's own actions act here, the game's go into the next tick
// as the game's own key, so a recording never depends on the key map.
void onBoundKey(WindowKey key)
{
    KeyAction action;
    if (!boundAction(key, action))
        return;
    switch (action) {
    case KeyAction::sound: setSoundMuted(!isSoundMuted()); return;
    case KeyAction::help: toggleHelp(); return;
    case KeyAction::pause:
        if (gReplayInput) {
            gReplayPaused = !gReplayPaused;
            return;
        }
        break;
    default: break;
    }
    recordInput(InputKind::key, gameKeyOf(action));
}

} // namespace

void onKeyboard(unsigned char key, int, int)
{
    if (key == kEscape)
        askToQuit();
    if (key == '\r')
        beginCoopGame(); // the host's Enter in the lobby of a game played together
    onBoundKey(WindowKey{false, key});
}

void turnView(int x, int y)
{
    recordInput(InputKind::turn, x - gLastMouseX, y - gLastMouseY);
    gLastMouseX = x;
    gLastMouseY = y;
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

void onMouseButton(int button, int state, int, int)
{
    // The wheel comes as presses and releases of buttons 3 and 4; only the three real buttons
    // charge and fire.
    GameButton gameButton;
    switch (button) {
    case GLUT_LEFT_BUTTON: gameButton = GameButton::left; break;
    case GLUT_MIDDLE_BUTTON: gameButton = GameButton::middle; break;
    case GLUT_RIGHT_BUTTON: gameButton = GameButton::right; break;
    default: return;
    }
    recordInput(state == GLUT_DOWN ? InputKind::press : InputKind::release,
                static_cast<int>(gameButton));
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
    case GLUT_KEY_F11:
        gFullScreen = !gFullScreen;
        glutFullScreenToggle();
        break;
    default: onBoundKey(WindowKey{true, key}); break;
    }
}

void applyCameraTransform()
{
    const Player &shown = localPlayer();
    glRotatef(shown.pitch, 1, 0, 0);
    glRotatef(shown.yaw, 0, 1, 0);
    glTranslatef(-shown.eye[0], -shown.eye[1], -shown.eye[2]);
}

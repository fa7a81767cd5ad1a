// The window's input: GLUT callbacks turn the player's mouse and keys into the input of the next
// game tick (app/input.h); Esc, m, h, F1 and F11 act on the window itself.
#pragma once

#include "app/input.h"
#include "game/player.h"

extern int gLastMouseX, gLastMouseY; ///< pointer at the previous motion event, window pixels
extern bool gFullScreen;             ///< the window fills the screen (F11, or the settings)

// The window's input as at start: the pointer where initGraphics puts it, no warp in flight,
// nothing gathered for the next tick, the player's input not replaced by a replay's.
void resetControls();
// Esc quits; any other key acts as the settings bind it (app/settings.h): m and h on the window,
// the game's keys (w a s d, z x c v, p) as the game's own in the next tick.
void onKeyboard(unsigned char key, int x, int y);
// F1 and F11 (GLUT special keys), and the special keys the settings bind (arrows, ...).
void onSpecialKey(int key, int x, int y);
// Turns the view by the pointer's movement, then brings the pointer back to the middle of the
// window when it nears an edge, so that turning never stops at the window's border.
void onMouseMotion(int x, int y);
// The pointer's movement since the last motion, as a turn of the next tick, without the
// redisplay request or the re-centring.
void turnView(int x, int y);
// The pointer may have moved where the window could not follow it: the next motion only sets
// where the pointer is and turns nothing.
void forgetPointerPosition();
// GLUT entry callback: the pointer coming into the window forgets its old position.
void onPointerEntry(int state);
// GLUT mouse callback: a press or release of one of GLUT's three real buttons goes into the next
// tick's input as the game's button; the wheel's notches do nothing.
void onMouseButton(int button, int state, int x, int y);
// Moves the pointer to (x, y) of the window; the motion event the move itself causes turns
// nothing.
void warpPointer(int x, int y);
// Rotates by pitch about X, by yaw about Y, then moves the world by the negated eye.
void applyCameraTransform();

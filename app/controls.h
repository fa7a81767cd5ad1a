// The first-person eye and the player's input: mouse turns the view, w a s d walk on the
// fortress top, p pauses, z x c v choose the projectile, h shows the help, Esc quits; F1 shows
// the frame rate, F11 toggles full screen.
#pragma once

extern float gCameraPos[3];  ///< eye position, world units
extern float gYaw;           ///< heading in degrees; never wrapped
extern float gPitch;         ///< tilt in degrees, positive looks down; kept in [300, 400]
extern int gLastMouseX, gLastMouseY; ///< pointer at the previous motion event, window pixels
extern bool gPaused;
extern int gProjectileType;  ///< 1 to 4
extern float gLookSensitivity; ///< degrees of turn per pixel of pointer motion (--sensitivity)
extern bool gInvertLook;     ///< --invert-y: moving the mouse up looks down
extern unsigned gMouseButtonsHeld; ///< the real buttons (left, middle, right) held, a bit each

void onKeyboard(unsigned char key, int x, int y);
// F1 and F11 (GLUT special keys).
void onSpecialKey(int key, int x, int y);
// Turns the view by the pointer's movement, then brings the pointer back to the middle of the
// window when it nears an edge, so that turning never stops at the window's border.
void onMouseMotion(int x, int y);
// The view change of a motion event without the redisplay request or the re-centring.
void turnView(int x, int y);
// The pointer may have moved where the window could not follow it: the next motion only sets
// where the pointer is and turns nothing.
void forgetPointerPosition();
// GLUT entry callback: the pointer coming into the window forgets its old position.
void onPointerEntry(int state);
// GLUT mouse callback: keeps gMouseButtonsHeld, then charges and fires (onMouseButton).
void onMouseButtonEvent(int button, int state, int x, int y);
// Moves the pointer to (x, y) of the window; the motion event the move itself causes turns
// nothing.
void warpPointer(int x, int y);
bool isMoveBlocked(float x, float z);
// Rotates by pitch about X, by yaw about Y, then moves the world by the negated eye.
void applyCameraTransform();

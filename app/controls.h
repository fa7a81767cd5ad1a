// The first-person eye and the player's input: mouse turns the view, w a s d walk on the
// fortress top, p pauses, z x c v choose the projectile, Esc quits.
#pragma once

extern float gCameraPos[3];  ///< eye position, world units
extern float gYaw;           ///< heading in degrees; never wrapped
extern float gPitch;         ///< tilt in degrees, positive looks down; clamped to [300, 400] on motion
extern int gLastMouseX, gLastMouseY; ///< pointer at the previous motion event, window pixels
extern bool gPaused;
extern int gProjectileType;  ///< 1 to 4

void onKeyboard(unsigned char key, int x, int y);
void onMouseMotion(int x, int y);
// The view change of a motion event without the redisplay request.
void turnView(int x, int y);
bool isMoveBlocked(float x, float z);
// Rotates by pitch about X, by yaw about Y, then moves the world by the negated eye.
void applyCameraTransform();

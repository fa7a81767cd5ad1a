// The player as the game's rules see them: the eye on the fortress top, the view angles, the
// pause, the projectile chosen and the mouse buttons held, changed only by one tick's input.
#pragma once

extern float gCameraPos[3];  ///< eye position, world units
extern float gYaw;           ///< heading in degrees; never wrapped
extern float gPitch;         ///< tilt in degrees, positive looks down; kept in [300, 400]
extern bool gPaused;
extern int gProjectileType;  ///< 1 to 4
extern float gLookSensitivity; ///< degrees of turn per pixel of pointer motion (--sensitivity)
extern bool gInvertLook;     ///< --invert-y: moving the mouse up looks down
extern unsigned gMouseButtonsHeld; ///< the real buttons (left, middle, right) held, a bit each

// Turns the view by a pointer movement of (dx, dy) window pixels; the pitch is clamped.
void turnViewBy(int dx, int dy);
// A game key: p pauses, z x c v choose the projectile, w a s d walk (not while paused).
void applyPlayerKey(unsigned char key);
bool isMoveBlocked(float x, float z);

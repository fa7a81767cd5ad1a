// The player as the game's rules see them: the eye on the fortress top, the view angles, the
// pause, the projectile chosen and the mouse buttons held, changed only by one tick's input.
#pragma once

#include "game/state.h"

// Turns the view by a pointer movement of (dx, dy) window pixels; the pitch is clamped.
void turnViewBy(int dx, int dy);
// A game key: p pauses, z x c v choose the projectile, w a s d walk (not while paused).
void applyPlayerKey(unsigned char key);
bool isMoveBlocked(float x, float z);

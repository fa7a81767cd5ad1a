// The players as the game's rules see them: each one's eye on the fortress top, view angles,
// projectile chosen and mouse buttons held, changed only by that player's input; p pauses
// everyone.
#pragma once

#include "game/state.h"

// The number of a player in gPlayers.
int playerIndex(const Player &player);
// Turns the player's view by a pointer movement of (dx, dy) window pixels, with that player's
// look options; the pitch is clamped.
void turnViewBy(Player &player, int dx, int dy);
// A game key of the player's: p pauses or resumes the game (gPausedBy says who paused), z x c v
// choose the projectile, w a s d walk (not while paused).
void applyPlayerKey(Player &player, unsigned char key);
// The first player's, for a game played alone.
void turnViewBy(int dx, int dy);
void applyPlayerKey(unsigned char key);
bool isMoveBlocked(float x, float z);
// The player leaves the game at this tick: their buttons are let go without firing, the charge
// is dropped, and from now on their input is ignored. The game goes on without them.
void playerLeaves(int player);

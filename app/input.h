// The input of the next game tick as the window's callbacks gather it. While a recording is
// replayed the player's game input is left out, and p pauses the replay instead of the game.
#pragma once

#include "game/tick.h"

extern bool gReplayInput;   ///< a replay drives the game: the player's game input is ignored
extern bool gReplayPaused;  ///< p during a replay: no tick runs, frames still draw

// Adds an event to the next tick's input (nothing while a replay drives the game).
void recordInput(InputKind kind, int a, int b = 0);
// Hands over what the player did since the last call, oldest first, and starts afresh.
TickInput takeTickInput();
// Throws away what was gathered and not yet taken.
void clearTickInput();

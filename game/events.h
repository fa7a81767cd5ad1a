// What happened in play that the player should see or hear: the rules post an event where it
// happens, and the frame takes the frame's events after the tick (the overlay flashes, the
// sound plays). The rules never wait on whoever listens.
#pragma once

#include <vector>

#include "game/state.h"

// player: who shot, clicked or hit; 0 for the others.
void postGameEvent(GameEventKind kind, const NxVec3 &position, float strength = 1, int player = 0);
// Hands over and clears the posted events.
std::vector<GameEvent> takeGameEvents();

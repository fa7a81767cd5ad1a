// What happened in play that the player should see or hear: the rules post an event where it
// happens, and the frame takes the frame's events after the tick (the overlay flashes, the
// sound plays). The rules never wait on whoever listens.
#pragma once

#include <vector>

#include "physics/nx/NxPhysics.h"

enum class GameEventKind {
    shot,        ///< a projectile fired; strength is its charge, 0 to 1
    emptyClick,  ///< a release with no ammunition left: nothing fired
    hit,         ///< a projectile removed an enemy: a point scored
    enemyReachedFortress, ///< an enemy reached the fortress: a point lost, damage taken
    wave,        ///< a wave of enemies spawned; position is the middle of the spawned ones
};

struct GameEvent {
    GameEventKind kind;
    NxVec3 position;     ///< world units, where it happened
    float strength = 1;  ///< 0 to 1 (the charge of a shot; 1 for the others)
};

// Events posted since the last takeGameEvents, oldest first.
extern std::vector<GameEvent> gGameEvents;

void postGameEvent(GameEventKind kind, const NxVec3 &position, float strength = 1);
// Hands over and clears the posted events.
std::vector<GameEvent> takeGameEvents();

#include "game/events.h"

#include <utility>

namespace {
// Events nobody takes (a game stepped without a frame) are dropped past this many, oldest first.
const std::size_t kMostKept = 1024;
} // namespace

void postGameEvent(GameEventKind kind, const NxVec3 &position, float strength, int player)
{
    if (gGameEvents.size() >= kMostKept)
        gGameEvents.erase(gGameEvents.begin());
    gGameEvents.push_back(GameEvent{kind, position, strength, player});
}

std::vector<GameEvent> takeGameEvents()
{
    std::vector<GameEvent> taken;
    taken.swap(gGameEvents);
    return taken;
}

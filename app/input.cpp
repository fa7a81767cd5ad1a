#include "app/input.h"

bool gReplayInput = false;
bool gReplayPaused = false;

namespace {
TickInput gPendingInput; // what the player did since the last tick
} // namespace

void recordInput(InputKind kind, int a, int b)
{
    if (!gReplayInput)
        gPendingInput.events.push_back(InputEvent{kind, a, b});
}

TickInput takeTickInput()
{
    TickInput taken;
    taken.events.swap(gPendingInput.events);
    return taken;
}

void clearTickInput()
{
    gPendingInput.events.clear();
}

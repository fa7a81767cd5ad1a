#include "app/pacing.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

const char *const FRAME_PACING_OFF_VARIABLE = "FORTRESS_UNPACED";

namespace {

using Clock = std::chrono::steady_clock;
// One fixed simulation step of wall-clock time: 1/60 s.
const Clock::duration kFramePeriod =
    std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60.0));

Clock::time_point gNextFrame; // the earliest time the next frame may start
bool gScheduled = false;

} // namespace

bool framePacingEnabled()
{
    static const bool enabled = [] {
        const char *value = std::getenv(FRAME_PACING_OFF_VARIABLE);
        return value == nullptr || *value == '\0' || std::strcmp(value, "0") == 0;
    }();
    return enabled;
}

void paceFrame()
{
    if (!framePacingEnabled())
        return;
    Clock::time_point now = Clock::now();
    if (!gScheduled) {
        gScheduled = true;
        gNextFrame = now + kFramePeriod;
        return;
    }
    if (now < gNextFrame) {
        // Sleeping, not spinning: the core is free while the frame waits for its slot.
        std::this_thread::sleep_until(gNextFrame);
        gNextFrame += kFramePeriod; // from the slot, not from the wake-up: no drift
    } else if (now - gNextFrame < kFramePeriod) {
        gNextFrame += kFramePeriod; // a little late: keep the schedule
    } else {
        gNextFrame = now + kFramePeriod; // a frame or more behind: no burst to catch up
    }
}

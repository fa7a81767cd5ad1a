#include "common/pacing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

const char *const FRAME_PACING_OFF_VARIABLE = "FORTRESS_UNPACED";

TickPacer::TickPacer(Clock clock, SleepUntil sleepUntil, bool paced)
    : clock_(std::move(clock)), sleepUntil_(std::move(sleepUntil)), paced_(paced)
{
}

int TickPacer::startFrame()
{
    if (!paced_)
        return 1;
    double now = clock_();
    if (!started_) {
        started_ = true;
        origin_ = now;
        nextTick_ = 1;
        return 1;
    }
    const double nextDue = origin_ + double(nextTick_) * TICK_SECONDS;
    if (now < nextDue) {
        // Sleeping, not spinning: the core is free while the frame waits for its tick.
        sleepUntil_(nextDue);
        now = std::max(clock_(), nextDue);
    }
    // Ticks 0 to floor((now - origin) / tick) are due by now.
    const std::int64_t due = std::int64_t(std::floor((now - origin_) / TICK_SECONDS)) + 1;
    std::int64_t owed = std::max<std::int64_t>(due - nextTick_, 1);
    if (owed > MAX_TICKS_PER_FRAME) {
        // Too far behind: the ticks run bring the game up to now, and the time they cannot
        // cover is dropped. A new schedule starts here, so the next frame owes no burst.
        owed = MAX_TICKS_PER_FRAME;
        origin_ = now;
        nextTick_ = 1;
        everBehind_ = true;
        lastBehind_ = now;
    } else {
        nextTick_ += owed;
    }
    slowed_ = everBehind_ && now - lastBehind_ < SLOWED_SHOWN_SECONDS;
    return int(owed);
}

namespace {

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void sleepUntilSteady(double seconds)
{
    const std::chrono::duration<double> at(seconds);
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(at)));
}

TickPacer &programPacer()
{
    static TickPacer pacer(steadySeconds, sleepUntilSteady, framePacingEnabled());
    return pacer;
}

} // namespace

bool framePacingEnabled()
{
    static const bool enabled = [] {
        const char *value = std::getenv(FRAME_PACING_OFF_VARIABLE);
        return value == nullptr || *value == '\0' || std::strcmp(value, "0") == 0;
    }();
    return enabled;
}

int paceFrame()
{
    return programPacer().startFrame();
}

bool frameSlowed()
{
    return programPacer().slowed();
}

// Game time follows the clock. Each tick is 1/60 s of game time; at the start of each drawn
// frame the pacer says how many ticks the clock owes since the last one. A frame that comes
// before the next tick is due sleeps until it is, so frames are held to 60 a second; a frame
// that comes late runs the ticks it missed, at most MAX_TICKS_PER_FRAME, and beyond that the
// game falls behind the clock: it slows.
#pragma once

#include <cstdint>
#include <functional>

// Name of the environment variable that turns pacing off when set to a value other than "0":
// one tick per frame, frames as fast as the machine draws them, for benchmarks and tests.
extern const char *const FRAME_PACING_OFF_VARIABLE;

const double TICK_SECONDS = 1.0 / 60.0; ///< game time of one tick (s)
// The most ticks one frame runs. A machine that needs longer than this many ticks to draw a
// frame plays slower: catching up further would make each frame longer still.
const int MAX_TICKS_PER_FRAME = 4;
// How long after it last fell behind the game still counts as slowed (s): about as long as the
// frame rate it is shown beside is counted over.
const double SLOWED_SHOWN_SECONDS = 1.0;

class TickPacer {
public:
    using Clock = std::function<double()>;          ///< seconds; only differences count
    using SleepUntil = std::function<void(double)>; ///< returns once the clock reads this (s)

    // Unpaced: one tick a frame; the clock is never read and nothing sleeps.
    TickPacer(Clock clock, SleepUntil sleepUntil, bool paced = true);

    // At the start of a frame: sleeps until the next tick is due when none is yet, then
    // answers how many ticks the frame runs, 1 to MAX_TICKS_PER_FRAME. The first frame runs one.
    int startFrame();
    // Some frame within the last SLOWED_SHOWN_SECONDS owed more than MAX_TICKS_PER_FRAME ticks:
    // the time beyond them was dropped and the game runs behind the clock.
    bool slowed() const { return slowed_; }

private:
    Clock clock_;
    SleepUntil sleepUntil_;
    bool paced_;
    bool started_ = false;
    double origin_ = 0;          ///< when tick 0 of the schedule was due (s)
    std::int64_t nextTick_ = 0;  ///< the schedule's next tick to run; tick n is due at origin_ + n ticks
    bool everBehind_ = false;
    double lastBehind_ = 0;      ///< when a frame last dropped time (s)
    bool slowed_ = false;
};

// The program's pacer, on the steady clock and paced unless the environment turned pacing off:
// startFrame for the frame being drawn.
int paceFrame();
// slowed() of the program's pacer.
bool frameSlowed();
// True unless the environment turned pacing off; read once.
bool framePacingEnabled();

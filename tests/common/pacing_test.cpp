// The ticks a frame runs, from how long the frames before it took to draw, on a clock of the
// test's own: quick frames wait for their tick, slow ones are followed by the ticks they missed,
// at most four a frame, and beyond that the game slows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/pacing.h"

namespace {

// A clock that moves only when the frame draws or the pacer sleeps.
struct FakeClock {
    double now = 100.0; // seconds; any start will do
    std::vector<double> sleptUntil;

    TickPacer pacer(bool paced = true)
    {
        return TickPacer([this] { return now; },
                         [this](double until) {
                             sleptUntil.push_back(until);
                             if (until > now)
                                 now = until;
                         },
                         paced);
    }
};

struct Frames {
    std::vector<int> ticks;
    std::vector<bool> slowed, slept;
    std::vector<double> startedAt; // seconds from the first frame
};

// Draws a frame for each duration (ms), the first frame's included, after asking the pacer.
Frames play(FakeClock &clock, TickPacer &pacer, const std::vector<double> &drawMs)
{
    Frames frames;
    const double first = clock.now;
    for (double ms : drawMs) {
        const std::size_t sleeps = clock.sleptUntil.size();
        frames.ticks.push_back(pacer.startFrame());
        frames.slowed.push_back(pacer.slowed());
        frames.slept.push_back(clock.sleptUntil.size() > sleeps);
        frames.startedAt.push_back(clock.now - first);
        clock.now += ms / 1000.0;
    }
    return frames;
}

} // namespace

TEST(TickPacer, RunsTheTicksTheClockOwesAtMostFourAFrame)
{
    const bool T = true, F = false;
    struct Case {
        const char *what;
        std::vector<double> drawMs;  // how long each frame takes to draw
        std::vector<int> ticks;      // the ticks each frame runs
        std::vector<bool> slept;     // the frame waited for its tick first
        std::vector<bool> slowed;
    };
    const std::vector<Case> cases = {
        {"frames quicker than a tick wait for it: 60 a second, one tick each",
         {5, 5, 5, 5}, {1, 1, 1, 1}, {F, T, T, T}, {F, F, F, F}},
        {"a frame of 2.5 ticks is followed by the two ticks it missed, then the schedule goes on",
         {5, 41.7, 5, 5}, {1, 1, 2, 1}, {F, T, F, T}, {F, F, F, F}},
        {"frames of 1.56 ticks run one and two ticks by turns, the clock's fractions carried",
         {26, 26, 26, 26, 26, 26, 26, 26}, {1, 1, 2, 1, 2, 1, 2, 1}, {F, F, F, F, F, F, F, F},
         {F, F, F, F, F, F, F, F}},
        {"frames of 3.6 ticks run three and four: all the clock owes, the game keeps time",
         {60, 60, 60, 60, 60}, {1, 3, 4, 3, 4}, {F, F, F, F, F}, {F, F, F, F, F}},
        {"frames of over four ticks run four each and the game slows",
         {101, 101, 101, 101}, {1, 4, 4, 4}, {F, F, F, F}, {F, T, T, T}},
        {"a stall of five seconds runs four ticks, then quick frames wait again: no burst",
         {5, 5000, 5, 5, 5}, {1, 1, 4, 1, 1}, {F, T, F, T, T}, {F, F, T, T, T}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock;
        TickPacer pacer = clock.pacer();
        const Frames frames = play(clock, pacer, c.drawMs);
        EXPECT_EQ(frames.ticks, c.ticks);
        EXPECT_EQ(frames.slept, c.slept);
        EXPECT_EQ(frames.slowed, c.slowed);
        // Until the game first slows, every frame has run exactly the ticks due by the clock:
        // tick n is due n ticks after the first frame.
        int run = 0;
        for (std::size_t i = 0; i < frames.ticks.size() && !frames.slowed[i]; ++i) {
            run += frames.ticks[i];
            EXPECT_EQ(run, int(std::floor(frames.startedAt[i] / TICK_SECONDS + 1e-9)) + 1) << "frame " << i;
        }
    }
}

TEST(TickPacer, AFrameThatWaitsStartsWhenItsTickIsDue)
{
    FakeClock clock;
    TickPacer pacer = clock.pacer();
    // The second frame comes 5 ms after the first, the third a tick and 3 ms after the second
    // was due: it runs that tick at once and waits for none.
    const Frames frames = play(clock, pacer, {5, TICK_SECONDS * 1000 + 3, 1});
    ASSERT_EQ(clock.sleptUntil.size(), 1u);
    EXPECT_NEAR(clock.sleptUntil[0] - 100.0, TICK_SECONDS, 1e-9);
    EXPECT_NEAR(frames.startedAt[1], TICK_SECONDS, 1e-9);
    EXPECT_EQ(frames.ticks, (std::vector<int>{1, 1, 1}));
    EXPECT_FALSE(frames.slept[2]);
    // The fourth frame comes early again and waits for tick 3.
    EXPECT_EQ(pacer.startFrame(), 1);
    ASSERT_EQ(clock.sleptUntil.size(), 2u);
    EXPECT_NEAR(clock.sleptUntil.back() - 100.0, 3 * TICK_SECONDS, 1e-9);
}

TEST(TickPacer, TheSlowedMarkStaysForASecondAfterTheGameLastFellBehind)
{
    FakeClock clock;
    TickPacer pacer = clock.pacer();
    // One frame of 200 ms at 0.5 s, quick frames around it: 60 a second.
    std::vector<double> drawMs(30, 5);
    drawMs.push_back(200);
    drawMs.resize(200, 5);
    const Frames frames = play(clock, pacer, drawMs);
    const double behindAt = frames.startedAt[31];
    EXPECT_EQ(frames.ticks[31], 4);
    for (std::size_t i = 0; i < frames.ticks.size(); ++i) {
        const double since = frames.startedAt[i] - behindAt;
        if (std::abs(since - SLOWED_SHOWN_SECONDS) < 0.001)
            continue; // the very moment it ends
        EXPECT_EQ(frames.slowed[i], since >= 0 && since < SLOWED_SHOWN_SECONDS) << "frame " << i;
    }
}

TEST(TickPacer, UnpacedRunsOneTickAFrameAndNeverWaits)
{
    FakeClock clock;
    TickPacer pacer = clock.pacer(false);
    const Frames frames = play(clock, pacer, {1, 1, 500, 1});
    EXPECT_EQ(frames.ticks, (std::vector<int>{1, 1, 1, 1}));
    EXPECT_TRUE(clock.sleptUntil.empty());
    EXPECT_EQ(frames.slowed, (std::vector<bool>{false, false, false, false}));
}

// The real game with frames slower than a tick: three copies of a 100,000-triangle textured
// model on the battlefield. The recording it writes holds the ticks the clock owed while it
// played, at most four a frame, not one tick per drawn frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "common/pacing.h"
#include "game/recording.h"
#include "tests/app/game_screen.h"
#include "tests/support/generated_model.h"
#include "tests/support/process.h"
#include "tests/support/wait_for.h"
#include "tests/support/xscreen.h"

namespace {

const char kTitle[] = "Iniciando com a PhysX";
// Copies of the model drawn each frame: enough that a frame takes longer than a tick to draw
// here even where one model and its shadow draw in well under a tick.
const int kCopies = 3;
// Drawn frames the recording must show before the game is ended.
const int kFrames = 30;
// How long the game may take to start with its models, and to draw kFrames frames: far longer
// than either takes, for a loaded machine.
const int kWaitMs = 120000;

// A tick that holds z presses, and how many: z changes nothing (projectile type 1 is chosen
// already), so the test presses it all the time to mark the first tick of each frame.
struct Marked {
    std::size_t tick;
    int presses;
};

std::vector<Marked> markedTicks(const Recording &recording)
{
    std::vector<Marked> marked;
    std::size_t i = 0;
    for (const TickInput &tick : recording.ticks) {
        int pressed = 0;
        for (const InputEvent &e : tick.events)
            pressed += e.kind == InputKind::key && e.a == 'z';
        if (pressed > 0)
            marked.push_back({i, pressed});
        ++i;
    }
    return marked;
}

int pressesIn(const std::vector<Marked> &marked)
{
    int presses = 0;
    for (const Marked &m : marked)
        presses += m.presses;
    return presses;
}

double secondsNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

TEST(PacingWindow, SlowFramesRunTheTicksTheClockOwes)
{
    const std::string dir = std::string(FORTRESS_BINARY_DIR) + "/pacing_window";
    ::mkdir(dir.c_str(), 0755);
    testmodel::GeneratedModel model;
    std::string error;
    ASSERT_TRUE(testmodel::writeBumpySphere(dir, "bumpy", 100000, model, error)) << error;
    ASSERT_GE(model.triangles, 100000);
    const std::string file = dir + "/slow.rec";
    std::remove(file.c_str());

    xscreen::Display x;
    ASSERT_TRUE(x.ok());
    std::vector<std::string> args = {"--record", file, "--classic", "--mute"};
    for (int i = 0; i < kCopies; ++i)
        args.insert(args.end(), {"--model", model.objPath});
    testproc::Running game = testproc::start(FORTRESS_BINARY, args);
    ASSERT_TRUE(x.findWindow(kTitle, kWaitMs));
    x.movePointer(512, 384); // focus follows the pointer without a window manager
    ASSERT_TRUE(gamescreen::firstFrameDrawn(x, kWaitMs));

    // z every few milliseconds, each press's time kept, until the recording shows kFrames
    // frames that took presses. Each frame hands what came since the last one to its first
    // tick, so the presses a marked tick holds tell which presses came before that frame
    // started and which after.
    std::vector<double> sentAt;
    Recording recording;
    const double deadline = secondsNow() + kWaitMs / 1000.0;
    for (bool enough = false; !enough && secondsNow() < deadline;) {
        x.key("z");
        sentAt.push_back(secondsNow());
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        if (sentAt.size() % 50 == 0) {
            // A recording being written reads up to its last whole tick.
            enough = readRecording(file, recording, error) &&
                     markedTicks(recording).size() > std::size_t(kFrames);
        }
    }
    // Esc ends the game at once, before a tick takes what came with it: first the last press.
    EXPECT_TRUE(testwait::waitFor([&] {
        return readRecording(file, recording, error) &&
               pressesIn(markedTicks(recording)) == int(sentAt.size());
    }, 60000));
    x.key("Escape");
    const testproc::Result played = testproc::wait(game, 60000);
    ASSERT_FALSE(played.timedOut);
    EXPECT_EQ(played.exitStatus, 0);
    ASSERT_TRUE(readRecording(file, recording, error)) << error;
    ASSERT_TRUE(recording.complete);
    const std::vector<Marked> marked = markedTicks(recording);
    ASSERT_GT(marked.size(), std::size_t(kFrames)) << "the game drew too few frames in time";
    ASSERT_EQ(pressesIn(marked), int(sentAt.size())) << "every press reached the game, once";

    // When frame j started (took its input), on the test's clock: after its last press was
    // sent and before the next one; the middle of the two, with half their gap as the error.
    // The last marked frame has no next press and is left out.
    std::vector<double> startedAt, halfGap;
    int taken = 0;
    for (std::size_t j = 0; j + 1 < marked.size(); ++j) {
        taken += marked[j].presses;
        startedAt.push_back((sentAt[taken - 1] + sentAt[taken]) / 2);
        halfGap.push_back((sentAt[taken] - sentAt[taken - 1]) / 2);
    }
    // What the clock owed from the first of these frames to the last: the ticks of its time,
    // at most four a frame. A frame that took no press (the test was held up longer than a
    // frame) hides in the next one, which then shows more than four ticks.
    const std::size_t frames = startedAt.size() - 1;
    const std::size_t ticks = marked[frames].tick - marked[0].tick;
    double owed = 0, unsure = 0;
    int mostInAFrame = 0, afterDroppedTime = 0;
    for (std::size_t j = 1; j <= frames; ++j) {
        const int ran = int(marked[j].tick - marked[j - 1].tick);
        const int atLeastFrames = (ran + MAX_TICKS_PER_FRAME - 1) / MAX_TICKS_PER_FRAME;
        const double seconds = startedAt[j] - startedAt[j - 1];
        const double most = MAX_TICKS_PER_FRAME * atLeastFrames * TICK_SECONDS;
        owed += std::min(seconds, most) / TICK_SECONDS;
        // A frame about four ticks long: whether the game dropped time in it, the test can
        // tell no better than its times.
        const double timeError = halfGap[j] + halfGap[j - 1];
        if (std::abs(seconds - most) < timeError)
            unsure += timeError / TICK_SECONDS;
        // Where the game dropped time, it starts its count of ticks afresh, less the fraction of
        // a tick it had counted: after a frame of four ticks, or a frame hidden in this one.
        const bool afterFour = j > 1 && marked[j - 1].tick - marked[j - 2].tick == MAX_TICKS_PER_FRAME;
        afterDroppedTime += (afterFour && ran < MAX_TICKS_PER_FRAME) + (atLeastFrames - 1);
        mostInAFrame = std::max(mostInAFrame, ran);
    }
    // Within one frame's ticks (where the first and last frame stand between two ticks), plus
    // what the test cannot tell: the ends' times (half a gap between presses each, and a tick
    // for the X server's delay in passing them on), the frames about four ticks long, and a
    // tick for each new count.
    const double margin = mostInAFrame + (halfGap.front() + halfGap.back()) / TICK_SECONDS + 1 +
                          unsure + afterDroppedTime;
    const double meanFrameMs = (startedAt.back() - startedAt.front()) / double(frames) * 1000;
    EXPECT_GT(double(ticks), 1.25 * double(frames))
        << "one tick per frame, or frames hardly slower than a tick (" << meanFrameMs << " ms each)";
    EXPECT_NEAR(double(ticks), owed, margin) << frames << " frames of " << meanFrameMs << " ms on average";
    std::remove(file.c_str());
}

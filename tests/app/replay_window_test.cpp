// A game played in the window with real X input and recorded, then replayed twice: with no
// window (and no display at all) and in the window. The three runs end on the same line: the
// same ticks, counters and world, a crate from the command line included.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/hud_reading.h"
#include "tests/support/process.h"
#include "tests/support/wait_for.h"
#include "tests/support/xscreen.h"

namespace {

const char kTitle[] = "Iniciando com a PhysX";
const std::string kCrate = std::string(FORTRESS_SOURCE_DIR) + "/tools/modelview/models/crate.obj";

struct Summary {
    bool read = false;
    unsigned long long ticks = 0, state = 0;
    int points = 0, ammo = 0, damage = 0;
    unsigned actors = 0;
};

// The last line a run printed, without its newline.
std::string lastLine(const std::string &out)
{
    std::string text = out;
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    const std::size_t newline = text.rfind('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
}

Summary parse(const std::string &line)
{
    Summary s;
    int used = 0;
    s.read = std::sscanf(line.c_str(), "ticks %llu points %d ammo %d damage %d actors %u state %16llx%n",
                         &s.ticks, &s.points, &s.ammo, &s.damage, &s.actors, &s.state, &used) == 6 &&
             used == int(line.size());
    return s;
}

// Red and yellow checkers of the crate in a (2 half + 1)-pixel square: the ground, the sky and
// the fortress are blue, grey or black.
int crateColoured(const xscreen::Image &image, int cx, int cy, int half)
{
    int count = 0;
    for (int y = cy - half; y <= cy + half; ++y)
        for (int x = cx - half; x <= cx + half; ++x) {
            const auto &c = image.at(x, y);
            count += c[0] > c[2] + 60;
        }
    return count;
}

} // namespace

TEST(Replay, ARecordedGameEndsOnTheSameLineReplayedWithAndWithoutAWindow)
{
    using testwait::waitFor;
    const std::vector<hudread::Mask> ammo = hudread::ammoMasks();
    const std::string file = std::string(FORTRESS_BINARY_DIR) + "/replay_window_test.rec";
    std::remove(file.c_str());

    xscreen::Display x;
    ASSERT_TRUE(x.ok());
    // The crate, 3 units wide, stands on the ground straight ahead, 20 units out.
    testproc::Running game = testproc::start(
        FORTRESS_BINARY, {"--record", file, "--classic", "--model", kCrate, "--static", "--at", "0,1.5,-20"});
    ASSERT_TRUE(x.findWindow(kTitle, xscreen::WINDOW_WAIT_MS));
    x.movePointer(512, 384); // focus follows the pointer without a window manager
    auto shown = [&] { return hudread::shownAmmo(x, ammo); };
    // The first tick brought the first wave and its five rounds.
    ASSERT_TRUE(waitFor([&] { return shown() == 15; }, xscreen::WINDOW_WAIT_MS));

    // The crate in the middle of the view, above and left of the crosshair; 40 pixels right turn
    // the view 32 degrees away from it, 40 pixels left bring it back.
    auto crateAhead = [&] { return crateColoured(x.grab(), 500, 330, 6) > 60; };
    ASSERT_TRUE(crateAhead());
    x.movePointerBy(40, 0);
    EXPECT_TRUE(waitFor([&] { return !crateAhead(); }, 20000));
    x.movePointerBy(-40, 0);
    EXPECT_TRUE(waitFor(crateAhead, 20000));

    // Sixteen steps to the fortress's front edge: the crate comes near, its foot now shows
    // below where it stood from the middle of the fortress.
    auto crateNear = [&] { return crateColoured(x.grab(), 500, 415, 6) > 60; };
    ASSERT_FALSE(crateNear());
    for (int i = 0; i < 16; ++i)
        x.key("w");
    EXPECT_TRUE(waitFor(crateNear, 20000));

    // The bouncy projectile and two shots at the crate, the first charged for up to 18 ticks:
    // slow enough to bounce off its face. How long the button stays down is the player's input:
    // the replays get whatever the ticks saw.
    x.key("v");
    for (int hold : {300, 100}) {
        const int before = shown();
        ASSERT_GE(before, 0);
        x.button(1, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(hold));
        x.button(1, false);
        // One round less; a wave may bring five meanwhile.
        EXPECT_TRUE(waitFor([&] {
            const int now = shown();
            return now == before - 1 || now == before + 4;
        }, 20000)) << "a shot after holding " << hold << " ms";
    }

    // The second wave, 601 ticks after the first, brings five rounds: by then the first shot
    // has long reached the crate, and the waves' random draws go on in the replays.
    const int afterShots = shown();
    EXPECT_TRUE(waitFor([&] { return shown() == afterShots + 5; }, 60000));

    x.key("Escape");
    testproc::Result played = testproc::wait(game, 20000);
    ASSERT_FALSE(played.timedOut);
    EXPECT_EQ(played.exitStatus, 0);
    EXPECT_EQ(played.err, "");
    const std::string line = lastLine(played.out);
    const Summary summary = parse(line);
    ASSERT_TRUE(summary.read) << line;
    EXPECT_GT(summary.ticks, 0u);
    // Ten rounds at the start, five each wave (ticks 1, 602, 1203, ...) and each hit, one each
    // shot: two shots were fired.
    const int waves = int((summary.ticks - 1) / 601) + 1;
    const int hits = summary.points + summary.damage / 10;
    EXPECT_EQ(summary.ammo, 10 + 5 * waves + 5 * hits - 2) << line;

    // Replayed with no display at all.
    testproc::Result headless =
        testproc::run("/usr/bin/env", {"-u", "DISPLAY", FORTRESS_BINARY, "--headless", "--replay", file}, 120000);
    ASSERT_FALSE(headless.timedOut);
    EXPECT_EQ(headless.exitStatus, 0);
    EXPECT_EQ(headless.err, "");
    EXPECT_EQ(headless.out, line + "\n");

    // Replayed in the window: it ends by itself after the last recorded tick. The player's own
    // input counts for nothing there.
    testproc::Running replay = testproc::start(FORTRESS_BINARY, {"--replay", file});
    ASSERT_TRUE(x.findWindow(kTitle, xscreen::WINDOW_WAIT_MS));
    x.movePointer(512, 384);
    x.key("w");
    x.button(1, true);
    x.button(1, false);
    // Sixty ticks a second at most; a loaded machine makes it slower.
    const int ends = int(summary.ticks / 60 + 1) * 1000 * 10 + xscreen::WINDOW_WAIT_MS;
    testproc::Result windowed = testproc::wait(replay, ends);
    ASSERT_FALSE(windowed.timedOut);
    EXPECT_EQ(windowed.exitStatus, 0);
    EXPECT_EQ(windowed.err, "");
    EXPECT_EQ(lastLine(windowed.out), line);
    std::remove(file.c_str());
}

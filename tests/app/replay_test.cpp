// Recorded games given to the real program with no X display at all: recordings it cannot
// follow are refused in one line before any window, a recording cut short replays its whole
// ticks, and a headless replay ends on the very line the same ticks give when run here.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/replay_world.h"
#include "tests/support/process.h"

namespace {

using S = TickScript;

const int kRunMs = 120000; // a headless replay of a few seconds of play takes well under one

std::string scratch(const std::string &name)
{
    return std::string(FORTRESS_BINARY_DIR) + "/replay_test_" + name;
}

// The game with DISPLAY unset: anything that needed a window would fail another way.
testproc::Result fortress(const std::vector<std::string> &args)
{
    std::vector<std::string> all = {"-u", "DISPLAY", FORTRESS_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    return testproc::run("/usr/bin/env", all, kRunMs);
}

std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeAll(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A short game with a shot: walk, turn, choose, press, release.
std::vector<TickInput> shortGame()
{
    TickScript script;
    script.tick(S::keys('w', 3)).tick({S::turn(5, -2), S::key('x'), S::press()}).idle(10);
    script.tick({S::release()}).idle(30);
    return script.ticks();
}

// A copy of the crate's model file that a test may change or remove.
std::string crateCopy(const std::string &name)
{
    const std::string models = std::string(FORTRESS_SOURCE_DIR) + "/tools/modelview/models/";
    const std::string path = scratch(name + ".obj");
    writeAll(path, readAll(models + "crate.obj"));
    return path;
}

} // namespace

TEST(ReplayRefusals, RecordingsTheGameCannotFollowAreRefusedInOneLine)
{
    std::string error;
    RecordingHeader plain;
    plain.seed = 3;

    const std::string missing = scratch("missing.rec");
    std::remove(missing.c_str());

    const std::string foreign = scratch("foreign.rec");
    writeAll(foreign, "FORTRESX and the rest of some other file");

    // Bytes 8 and 9 hold the format, little-endian.
    const std::string newer = scratch("newer.rec");
    ASSERT_TRUE(writeRecording(newer, plain, shortGame(), error)) << error;
    std::string bytes = readAll(newer);
    bytes[8] = 2;
    bytes[9] = 0;
    writeAll(newer, bytes);

    // The first tick's record starts right after the header: a tag no writer writes.
    const std::string damaged = scratch("damaged.rec");
    std::size_t headerSize = 0;
    {
        RecordingWriter writer([] { return 0.0; });
        ASSERT_TRUE(writer.open(damaged, plain, error)) << error;
        headerSize = readAll(damaged).size();
    }
    ASSERT_TRUE(writeRecording(damaged, plain, shortGame(), error)) << error;
    bytes = readAll(damaged);
    ASSERT_GT(bytes.size(), headerSize);
    bytes[headerSize] = 0x7f;
    writeAll(damaged, bytes);

    // Games played with a model that changed since, or is gone.
    const std::string changedModel = crateCopy("changed_crate");
    const std::string changed = scratch("changed.rec");
    RecordingHeader withChanged = plain;
    withChanged.models.push_back(recordedModel(changedModel, true, NxVec3(0, 1.5f, -20)));
    ASSERT_TRUE(writeRecording(changed, withChanged, shortGame(), error)) << error;
    writeAll(changedModel, readAll(changedModel) + "# one more line\n");

    const std::string goneModel = crateCopy("gone_crate");
    const std::string gone = scratch("gone.rec");
    RecordingHeader withGone = plain;
    withGone.models.push_back(recordedModel(goneModel, true, NxVec3(0, 1.5f, -20)));
    ASSERT_TRUE(writeRecording(gone, withGone, shortGame(), error)) << error;
    std::remove(goneModel.c_str());

    struct Case {
        std::string file, line;
    };
    const std::vector<Case> cases = {
        {missing, "fortress: cannot read '" + missing + "': No such file or directory\n"},
        {foreign, "fortress: '" + foreign + "' is not a Fortress recording\n"},
        {newer, "fortress: '" + newer + "' was written by a newer Fortress (format 2; this one reads format 1)\n"},
        {damaged, "fortress: '" + damaged + "' is damaged at byte " + std::to_string(headerSize) +
                      ": unknown record 0x7f\n"},
        {changed, "fortress: recording '" + changed + "' was played with another '" + changedModel +
                      "': the file has changed since\n"},
        {gone, "fortress: recording '" + gone + "' needs model '" + goneModel +
                   "', which cannot be read: No such file or directory\n"},
    };
    for (const Case &c : cases)
        for (bool headless : {true, false}) {
            SCOPED_TRACE(c.file + (headless ? " headless" : " in the window"));
            std::vector<std::string> args = {"--replay", c.file};
            if (headless)
                args.insert(args.begin(), "--headless");
            const testproc::Result r = fortress(args);
            ASSERT_FALSE(r.timedOut);
            EXPECT_EQ(r.exitStatus, 2);
            EXPECT_EQ(r.err, c.line);
            EXPECT_EQ(r.out, "");
        }
    for (const std::string &file : {foreign, newer, damaged, changed, changedModel, gone})
        std::remove(file.c_str());
}

TEST(ReplayRefusals, ACommandLineThatMixesReplayingWithOtherWorkIsRefused)
{
    const std::string crate = crateModelPath();
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{"--headless"}, "fortress: --headless goes with --replay FILE\n"},
        {{"--record", "a.rec", "--replay", "b.rec"}, "fortress: --record and --replay cannot go together\n"},
        {{"--replay", "b.rec", "--model", crate},
         "fortress: --model cannot go with --replay: the recording brings its own models\n"},
        {{"--headless", "--replay", "b.rec", "--invert-y"},
         "fortress: --invert-y cannot go with --replay: the recording keeps the look settings it was "
         "played with\n"},
        {{"--replay", "a.rec", "--replay", "b.rec"}, "fortress: --replay is given twice\n"},
    };
    for (const Case &c : cases) {
        const testproc::Result r = fortress(c.args);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitStatus, 2) << c.line;
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(r.out, "") << c.line;
    }
}

using HeadlessReplay = ReplayWorld;

TEST_F(HeadlessReplay, EndsOnTheLineTheSameTicksGiveInProcessAndTheSameLineEveryTime)
{
    // Sixteen steps to the front edge, a look to the right and back, the bouncy projectile
    // charged for a third of a second at the crate, a short shot after it, the second wave.
    TickScript script;
    script.tick(S::keys('w', 16)).idle(5).tick({S::turn(30, 4)}).idle(5).tick({S::turn(-30, -4)});
    script.tick({S::key('v'), S::press()}).idle(19).tick({S::release()}).idle(40);
    script.tick({S::press()}).idle(5).tick({S::release()}).idle(600);
    RecordingHeader header;
    header.seed = 2024;
    header.sensitivity = 0.5f;
    header.models.push_back(recordedModel(crateModelPath(), true, NxVec3(0, 1.5f, -20)));
    const std::string file = scratch("known.rec");
    std::string error;
    ASSERT_TRUE(writeRecording(file, header, script.ticks(), error)) << error;

    Recording recording;
    ASSERT_TRUE(readRecording(file, recording, error)) << error;
    const std::string here = replay(recording);
    EXPECT_EQ(here.rfind("ticks " + std::to_string(script.ticks().size()) + " ", 0), 0u) << here;
    // Two waves, two shots, five rounds for each hit.
    EXPECT_EQ(gAmmo, 10 + 2 * 5 - 2 + 5 * (gPoints + gDamage / 10)) << here;

    for (int run = 0; run < 2; ++run) {
        const testproc::Result r = fortress({"--headless", "--replay", file});
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, here + "\n") << "run " << run;
    }
    std::remove(file.c_str());
}

TEST_F(HeadlessReplay, ARecordingCutShortReplaysItsWholeTicks)
{
    // The game never closed the file: no end mark.
    const std::vector<TickInput> ticks = shortGame();
    RecordingHeader header;
    header.seed = 99;
    const std::string file = scratch("cut.rec");
    {
        RecordingWriter writer([] { return 0.0; });
        std::string error;
        ASSERT_TRUE(writer.open(file, header, error)) << error;
        for (const TickInput &tick : ticks)
            ASSERT_TRUE(writer.writeTick(tick));
    }
    Recording recording;
    std::string error;
    ASSERT_TRUE(readRecording(file, recording, error)) << error;
    ASSERT_FALSE(recording.complete);
    const std::string here = replay(recording);

    const testproc::Result r = fortress({"--headless", "--replay", file});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "fortress: recording '" + file + "' ends without its end mark: replaying its " +
                         std::to_string(ticks.size()) + " whole ticks\n");
    EXPECT_EQ(r.out, here + "\n");
    EXPECT_EQ(r.out.rfind("ticks " + std::to_string(ticks.size()) + " points 0 ammo 14 ", 0), 0u) << r.out;
    std::remove(file.c_str());
}

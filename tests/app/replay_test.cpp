// Recorded games given to the real program with no X display at all: recordings it cannot
// follow are refused in one line before any window, a recording cut short replays its whole
// ticks, and a headless replay ends on the very line the same ticks give when run here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/game/replay_world.h"
#include "tests/support/process.h"

namespace {

using S = TickScript;

const int kRunMs = 120000; // a headless replay of a few seconds of play takes well under one
// The most memory a run of the program may take here (kilobytes): a refusal or a replay of a
// few megabytes takes a small part of it.
const long kMostMemoryKb = 256 * 1024;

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

// A replay of the file, headless and in the window, refused before any window: the line on
// standard error, status 2, in little time and memory.
void expectReplayRefused(const std::string &file, const std::string &line)
{
    for (bool headless : {true, false}) {
        SCOPED_TRACE(file + (headless ? " headless" : " in the window"));
        std::vector<std::string> args = {"--replay", file};
        if (headless)
            args.insert(args.begin(), "--headless");
        const testproc::Result r = fortress(args);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_EQ(r.err, line);
        EXPECT_EQ(r.out, "");
        EXPECT_LT(r.peakMemoryKb, kMostMemoryKb);
    }
}

// A short game with a shot: walk, turn, choose, press, release.
std::vector<TickInput> shortGame()
{
    TickScript script;
    script.tick(S::keys('w', 3)).tick({S::turn(5, -2), S::key('x'), S::press()}).idle(10);
    script.tick({S::release()}).idle(30);
    return script.ticks();
}

void putLittle(std::string &out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char(value >> (8 * i));
}

void putFloat(std::string &out, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putLittle(out, bits, 4);
}

// A recording in format 1, whose header has no check (the least work for whoever makes one by
// hand): the sensitivity, a model when given (placed, with its hash), one tick, the end mark.
std::string formatOne(float sensitivity, const std::string &model = {}, float size = 0,
                      float scale = 0)
{
    std::string bytes = "FORTRPLY";
    putLittle(bytes, 1, 2);
    putLittle(bytes, 5, 4); // the seed
    putFloat(bytes, sensitivity);
    bytes += '\0';
    putLittle(bytes, model.empty() ? 0 : 1, 4);
    if (!model.empty()) {
        putLittle(bytes, model.size(), 4);
        bytes += model + '\2';
        for (float f : {0.0f, 1.5f, -20.0f, size, scale})
            putFloat(bytes, f);
        const std::string content = readAll(model);
        putLittle(bytes, hashBytes(content.data(), content.size()), 8);
    }
    return bytes + std::string("\0\3\1", 3);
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
    bytes[8] = 5;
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
        {newer, "fortress: '" + newer + "' was written by a newer Fortress (format 5; this one reads format 4)\n"},
        {damaged, "fortress: '" + damaged + "' is damaged at byte " + std::to_string(headerSize) +
                      ": unknown record 0x7f\n"},
        {changed, "fortress: recording '" + changed + "' was played with another '" + changedModel +
                      "': the file has changed since\n"},
        {gone, "fortress: recording '" + gone + "' needs model '" + goneModel +
                   "', which cannot be read: No such file or directory\n"},
    };
    for (const Case &c : cases)
        expectReplayRefused(c.file, c.line);
    for (const std::string &file : {foreign, newer, damaged, changed, changedModel, gone})
        std::remove(file.c_str());
}

// What a stranger's recording might bring to hurt the game: each is refused in one line, with
// status 2, before any window, in little time and memory.
TEST(ReplayRefusals, RecordingsThatWouldHurtTheGameAreRefusedInOneLine)
{
    std::string error;
    RecordingHeader plain;
    plain.seed = 3;
    auto withModel = [&](const std::string &path, float scale) {
        RecordingHeader h = plain;
        ModelPlacement m;
        m.path = path;
        m.isStatic = true;
        m.scale = scale;
        std::string unread;
        hashFile(path, m.contentHash, unread); // none for a device or a FIFO
        h.models.push_back(m);
        return h;
    };

    // A byte of the model's hash damaged: the header's check tells it from a changed model.
    const std::string crate = crateCopy("header_crate");
    const std::string damagedHeader = scratch("damaged_header.rec");
    RecordingHeader withCrate = plain;
    withCrate.models.push_back(recordedModel(crate, true, NxVec3(0, 1.5f, -20)));
    ASSERT_TRUE(writeRecording(damagedHeader, withCrate, shortGame(), error)) << error;
    std::string bytes = readAll(damagedHeader);
    // The header ends with the model's hash (8 bytes), its up axis (1), then its check (4).
    const std::size_t hashAt = 23 + 4 + crate.size() + 1 + 20;
    bytes[hashAt + 3] ^= 0x10;
    writeAll(damagedHeader, bytes);

    const std::string devZero = scratch("dev_zero.rec");
    ASSERT_TRUE(writeRecording(devZero, withModel("/dev/zero", 0), shortGame(), error)) << error;
    const std::string fifo = scratch("model_fifo.obj");
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string fifoModel = scratch("fifo_model.rec");
    ASSERT_TRUE(writeRecording(fifoModel, withModel(fifo, 0), shortGame(), error)) << error;

    const std::string sensitive = scratch("sensitive.rec");
    writeAll(sensitive, formatOne(3e38f));
    const std::string negative = scratch("negative.rec");
    writeAll(negative, formatOne(0.8f, crate, -2, -2));
    const std::string huge = scratch("huge.rec");
    ASSERT_TRUE(writeRecording(huge, withModel(crate, 1e20f), shortGame(), error)) << error;

    struct Case {
        std::string file, line;
    };
    const std::vector<Case> cases = {
        {damagedHeader, "fortress: '" + damagedHeader + "' is damaged at byte " +
                            std::to_string(hashAt + 3) + ": the header does not match its check\n"},
        {devZero, "fortress: recording '" + devZero +
                      "' needs model '/dev/zero', which cannot be read: the path is not a regular file\n"},
        {fifoModel, "fortress: recording '" + fifoModel + "' needs model '" + fifo +
                        "', which cannot be read: the path is not a regular file\n"},
        {sensitive, "fortress: '" + sensitive + "' is damaged at byte 14: the sensitivity is 3e+38, "
                    "not a number greater than 0 and at most 100\n"},
        {negative, "fortress: '" + negative + "' is damaged at byte " +
                       std::to_string(23 + 4 + crate.size() + 1 + 12) +
                       ": model 1's size is -2, not a number greater than 0\n"},
        {huge, "fortress: model '" + crate + "' would be 3e+20 units long at --scale 1e+20: the "
               "world takes models up to 1000 units long\n"},
    };
    for (const Case &c : cases)
        expectReplayRefused(c.file, c.line);
    for (const std::string &file : {crate, damagedHeader, devZero, fifo, fifoModel, sensitive, negative, huge})
        std::remove(file.c_str());
}

// The same from the command line, also when recording: no recording is left behind.
TEST(ReplayRefusals, CommandLinesThatWouldHurtTheGameAreRefusedInOneLine)
{
    const std::string crate = crateModelPath();
    const std::string fifo = scratch("command_line_fifo.obj");
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string record = scratch("never_made.rec");
    const std::string huge = "fortress: model '" + crate + "' would be 3e+20 units long at --scale "
                             "1e+20: the world takes models up to 1000 units long\n";
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{"--sensitivity", "1e38"}, "fortress: --sensitivity takes degrees per pixel D: a number "
                                    "greater than 0 and at most 100, not '1e38'\n"},
        {{"--model", crate, "--static", "--scale", "1e20"}, huge},
        {{"--model", crate, "--size", "1e25"}, "fortress: model '" + crate + "' cannot be 1e+25 "
                                               "units long: the world takes models up to 1000 units long\n"},
        {{"--record", record, "--model", crate, "--static", "--scale", "1e20"}, huge},
        {{"--record", record, "--model", "/dev/zero"},
         "fortress: cannot read model '/dev/zero': the path is not a regular file\n"},
        {{"--record", record, "--model", fifo},
         "fortress: cannot read model '" + fifo + "': the path is not a regular file\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        std::remove(record.c_str());
        const testproc::Result r = fortress(c.args);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(r.out, "");
        EXPECT_LT(r.peakMemoryKb, kMostMemoryKb);
        EXPECT_NE(access(record.c_str(), F_OK), 0);
    }
    std::remove(fifo.c_str());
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

// A quarter of a megabyte of runs of empty ticks stands for sixteen million ticks of a paused
// game: the replay keeps them as runs, plays every one, and takes memory as small as the file
// (kept tick by tick, they took 24 bytes each).
TEST(HeadlessReplayOfRuns, TakesMemoryInProportionToTheFile)
{
    const long mostMemoryKb = 128 * 1024;
    RecordingHeader header;
    header.seed = 12;
    const std::string shortFile = scratch("paused_short.rec");
    std::string error;
    ASSERT_TRUE(writeRecording(shortFile, header, {{{S::key('p')}}, {}}, error)) << error;
    const testproc::Result paused = fortress({"--headless", "--replay", shortFile});
    ASSERT_EQ(paused.exitStatus, 0) << paused.err;
    const std::string pausedLine = paused.out.substr(paused.out.find(" points "));

    // The short recording's bytes, its end mark replaced by the runs (01 78: 120 empty ticks).
    const std::string runsFile = scratch("paused_runs.rec");
    std::string bytes = readAll(shortFile);
    const std::size_t runs = 128 * 1024;
    const std::uint64_t ticks = 1 + 120 * std::uint64_t(runs);
    bytes.resize(bytes.size() - 3); // the empty tick and the end mark: 00 03 02
    bytes.reserve(bytes.size() + 2 * runs + 6);
    for (std::size_t i = 0; i < runs; ++i)
        bytes += "\x01\x78";
    bytes += '\3';
    for (std::uint64_t n = ticks; ; n >>= 7) {
        bytes += char(n < 0x80 ? n : (n & 0x7f) | 0x80);
        if (n < 0x80)
            break;
    }
    writeAll(runsFile, bytes);

    const testproc::Result r = fortress({"--headless", "--replay", runsFile});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "ticks " + std::to_string(ticks) + pausedLine);
    EXPECT_LT(r.peakMemoryKb, mostMemoryKb);
    std::remove(shortFile.c_str());
    std::remove(runsFile.c_str());
}

// A recording passed on with its models in its own folder finds them there when the replay
// starts elsewhere, and says so; a model found nowhere is named with both places.
TEST(ReplayModels, AreLookedUpBesideTheRecordingToo)
{
    const std::string beside = scratch("beside"), elsewhere = scratch("elsewhere");
    for (const std::string &folder : {beside, elsewhere})
        mkdir(folder.c_str(), 0700);
    const std::string model = beside + "/m.obj", file = beside + "/g.rec";
    writeAll(model, readAll(crateModelPath()));
    std::remove((elsewhere + "/m.obj").c_str());
    RecordingHeader header;
    header.seed = 21;
    ModelPlacement m;
    m.path = "m.obj"; // as the game that recorded it was given it, in its own folder
    m.isStatic = true;
    std::string error;
    ASSERT_TRUE(hashFile(model, m.contentHash, error)) << error;
    header.models.push_back(m);
    ASSERT_TRUE(writeRecording(file, header, shortGame(), error)) << error;

    auto replayFrom = [&](const std::string &folder) {
        return testproc::run("/usr/bin/env", {"-u", "DISPLAY", "-C", folder, FORTRESS_BINARY,
                                              "--headless", "--replay", file}, kRunMs);
    };
    const testproc::Result there = replayFrom(beside);
    ASSERT_EQ(there.exitStatus, 0) << there.err;
    EXPECT_EQ(there.err, "");
    const std::string found = "fortress: recording '" + file +
                              "': model 'm.obj' found beside the recording, as '" + model + "'\n";
    // Nothing of that name where the replay starts, then another file of that name.
    for (const char *here : {"", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"}) {
        if (*here)
            writeAll(elsewhere + "/m.obj", here);
        const testproc::Result r = replayFrom(elsewhere);
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(r.err, found);
        EXPECT_EQ(r.out, there.out);
    }
    std::remove(model.c_str());
    const testproc::Result none = replayFrom(elsewhere);
    EXPECT_EQ(none.exitStatus, 2);
    EXPECT_EQ(none.err, "fortress: recording '" + file + "' needs model 'm.obj': in the current "
                        "folder it has changed since; beside the recording, '" + model +
                        "' cannot be read: No such file or directory\n");
    EXPECT_EQ(none.out, "");
    for (const std::string &path : {file, elsewhere + "/m.obj"})
        std::remove(path.c_str());
    for (const std::string &folder : {beside, elsewhere})
        rmdir(folder.c_str());
}

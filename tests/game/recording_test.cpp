// Recordings written and read back: every field and tick survives, a file the game never closed
// replays up to its last whole tick, and damaged bytes give one line naming the fault and where.
#include "game/recording.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The helpers put 0 in the second value where a kind has no use for it. The writer insists on
// that: a key event with 1 there is refused.
InputEvent turn(std::int32_t right, std::int32_t down) { return {InputKind::turn, right, down}; }
InputEvent key(char k) { return {InputKind::key, k, 0}; }
InputEvent press(int button) { return {InputKind::press, button, 0}; }
InputEvent release(int button) { return {InputKind::release, button, 0}; }

// The two models split the choices between them: one placed and static with a size, one with a
// scale and neither flag set here. Size and scale are not given together, because the writer
// refuses a header that has both.
RecordingHeader sampleHeader()
{
    RecordingHeader h;
    h.seed = 0xdeadbeef;
    h.sensitivity = 0.35f;
    h.invertY = true;
    ModelPlacement tower;
    tower.path = "models/tower.obj";
    tower.isStatic = true;
    tower.placed = true;
    tower.at[0] = 1.5f;
    tower.at[1] = -2.0f;
    tower.at[2] = 3e5f;
    tower.size = 4;
    tower.contentHash = 0x0123456789abcdefull;
    ModelPlacement odd;
    odd.path = "my models/odd name (2).obj";
    odd.scale = 2.5f;
    odd.contentHash = ~0ull;
    odd.upAxis = 'z';
    h.models = {tower, odd};
    return h;
}

std::vector<TickInput> sampleTicks()
{
    std::vector<TickInput> ticks;
    // The list begins and ends with empty ticks, so runs are also met with nothing before or after
    // them. In all it has 510 ticks.
    ticks.push_back({});
    ticks.push_back({{turn(3, -4), key('w'), press(0), release(0)}});
    ticks.push_back({{turn(std::numeric_limits<std::int32_t>::min(),
                           std::numeric_limits<std::int32_t>::max())}});
    // The reader takes runs of up to 120, since 121 is refused, so 500 empty ticks need at least
    // five of them.
    ticks.resize(ticks.size() + 500); // a pause: more than one run record holds
    ticks.push_back({{key('p')}});
    // One tick with every button pressed and released and each of nine keys, 15 events in a fixed
    // order that must survive.
    TickInput busy;
    for (int b = 0; b < 3; ++b) {
        busy.events.push_back(press(b));
        busy.events.push_back(release(b));
    }
    for (char k : std::string("pzxcvwasd"))
        busy.events.push_back(key(k));
    ticks.push_back(busy);
    ticks.push_back({});
    ticks.push_back({{turn(-1, 0), turn(0, 1)}});
    ticks.resize(ticks.size() + 3);
    return ticks;
}

void expectSameHeader(const RecordingHeader &a, const RecordingHeader &b)
{
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(a.sensitivity, b.sensitivity);
    EXPECT_EQ(a.invertY, b.invertY);
    EXPECT_EQ(a.classic, b.classic);
    // Stops this function before the loop indexes b.models past its end; the calling test goes on.
    ASSERT_EQ(a.models.size(), b.models.size());
    for (std::size_t i = 0; i < a.models.size(); ++i) {
        const ModelPlacement &m = a.models[i], &n = b.models[i];
        EXPECT_EQ(m.path, n.path);
        EXPECT_EQ(m.isStatic, n.isStatic);
        EXPECT_EQ(m.placed, n.placed);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(m.at[k], n.at[k]);
        EXPECT_EQ(m.size, n.size);
        EXPECT_EQ(m.scale, n.scale);
        EXPECT_EQ(m.contentHash, n.contentHash);
        EXPECT_EQ(m.upAxis, n.upAxis);
    }
}

// Every tick, empty ones included, in order.
std::vector<TickInput> all(const RecordedTicks &ticks)
{
    // RecordedTicks keeps runs of empty ticks folded; copying through its iterators unfolds them,
    // so this suits small recordings.
    return std::vector<TickInput>(ticks.begin(), ticks.end());
}

// Each test writes its own file in the build folder; the writer's clock is the test's to move.
class RecordingFile : public ::testing::Test {
protected:
    void TearDown() override { std::remove(path_.c_str()); }

    const std::string &path() const { return path_; }

    // The lambda reads now whenever the writer asks for the time, so a test moves the clock by
    // assigning now. Left alone, time stands still and no half second passes.
    RecordingWriter writer{[this] { return now; }};
    double now = 0;

private:
    // The running test's name is part of the path, so tests run side by side do not write over one
    // another's file.
    std::string path_ = std::string(FORTRESS_BINARY_DIR) + "/recording_test_" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".rec";
};

TEST_F(RecordingFile, KeepsTheHeaderAndEveryTick)
{
    std::string error;
    ASSERT_TRUE(writer.open(path(), sampleHeader(), error)) << error;
    // Measured between open and the first tick, so the header must already be in the file when
    // open returns.
    const std::size_t headerSize = testfiles::readBytes(path()).size();
    for (const TickInput &t : sampleTicks())
        ASSERT_TRUE(writer.writeTick(t)) << writer.error();
    ASSERT_TRUE(writer.close()) << writer.error();
    EXPECT_EQ(writer.tickCount(), sampleTicks().size());

    Recording r;
    ASSERT_TRUE(readRecording(path(), r, error)) << error;
    EXPECT_TRUE(r.complete);
    expectSameHeader(r.header, sampleHeader());
    EXPECT_EQ(all(r.ticks), sampleTicks());
    EXPECT_EQ(truncationNote(path(), r), "");
    // A paused game costs a few bytes per run, not one per tick.
    EXPECT_LT(testfiles::readBytes(path()).size() - headerSize, 100u);
}

TEST_F(RecordingFile, ClosingTwiceWritesOneEndMark)
{
    std::string error;
    ASSERT_TRUE(writer.open(path(), RecordingHeader(), error)) << error;
    ASSERT_TRUE(writer.writeTick({{key('d')}}));
    EXPECT_TRUE(writer.close());
    // The second close succeeds without writing. A second end mark would make the read below fail,
    // since bytes after the first are refused as damage.
    EXPECT_TRUE(writer.close());
    EXPECT_FALSE(writer.writeTick({}));

    Recording r;
    ASSERT_TRUE(readRecording(path(), r, error)) << error;
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.ticks.size(), 1u);
}

// The game may die at any moment: whatever writeTick took must already be in the file, save
// an empty run younger than half a second.
TEST_F(RecordingFile, TicksReachTheFileWhileTheGameRuns)
{
    std::string error;
    ASSERT_TRUE(writer.open(path(), sampleHeader(), error)) << error;
    Recording r;
    ASSERT_TRUE(readRecording(path(), r, error)) << error;
    EXPECT_TRUE(r.ticks.empty());
    EXPECT_FALSE(r.complete);

    // A tick with events goes to the file at once, while the writer is still open.
    ASSERT_TRUE(writer.writeTick({{turn(5, 5)}}));
    ASSERT_TRUE(readRecording(path(), r, error)) << error;
    EXPECT_EQ(all(r.ticks), std::vector<TickInput>{{{turn(5, 5)}}});

    // Thirty empty ticks with the clock standing still may be held back. After half a second the
    // next one brings the whole run to the file: 1 + 30 + 1 = 32.
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(writer.writeTick({}));
    now += 0.5;
    ASSERT_TRUE(writer.writeTick({}));
    ASSERT_TRUE(readRecording(path(), r, error)) << error;
    EXPECT_EQ(r.ticks.size(), 32u);
    EXPECT_FALSE(r.complete);
}

TEST_F(RecordingFile, AGameThatNeverClosedReplaysItsWholeTicks)
{
    std::string error;
    {
        // Leaving the scope without close stands for the crash. The clock stays at 0, so the last
        // three empty ticks are not written for their age; the read expects them all the same, so
        // they must be in the file by the time the writer is gone, without an end mark.
        RecordingWriter crashing{[] { return 0.0; }};
        ASSERT_TRUE(crashing.open(path(), sampleHeader(), error)) << error;
        for (const TickInput &t : sampleTicks())
            ASSERT_TRUE(crashing.writeTick(t));
    }
    Recording r;
    ASSERT_TRUE(readRecording(path(), r, error)) << error;
    EXPECT_FALSE(r.complete);
    expectSameHeader(r.header, sampleHeader());
    EXPECT_EQ(all(r.ticks), sampleTicks());
    EXPECT_EQ(truncationNote("game.rec", r),
              "recording 'game.rec' ends without its end mark: replaying its " +
                  std::to_string(sampleTicks().size()) + " whole ticks");
}

// Cut anywhere: inside the header it cannot be replayed; after it, every whole tick before the
// cut comes back, never one that was not written.
TEST_F(RecordingFile, ACutAtAnyByteGivesAPrefixOfTheTicks)
{
    RecordingHeader header;
    ModelPlacement m;
    m.path = "m.obj";
    m.placed = true;
    header.models.push_back(m);
    // Seven ticks that hold runs of three and of one, a turn that takes more than one byte and
    // ticks of two events, so cuts fall inside records of different shapes.
    std::vector<TickInput> ticks = {
        {{turn(-300, 2), key('z')}}, {}, {}, {}, {{press(1)}}, {}, {{release(1), turn(1, -1)}}};
    std::string error;
    ASSERT_TRUE(writer.open(path(), header, error)) << error;
    const std::size_t headerSize = testfiles::readBytes(path()).size();
    for (const TickInput &t : ticks)
        ASSERT_TRUE(writer.writeTick(t));
    ASSERT_TRUE(writer.close());
    const Bytes whole = testfiles::readBytes(path());
    // The record byte and the count 7, which fits in one byte.
    const std::size_t endMarkSize = 2;

    std::size_t lastCount = 0;
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE("cut at byte " + std::to_string(cut));
        Recording r;
        RecordingError kind;
        bool ok = parseRecording(whole.data(), cut, r, error, "cut.rec", &kind);
        if (cut < headerSize) {
            EXPECT_FALSE(ok);
            EXPECT_NE(kind, RecordingError::none);
            EXPECT_EQ(error.find('\n'), std::string::npos);
            continue;
        }
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(r.complete, cut == whole.size());
        ASSERT_LE(r.ticks.size(), ticks.size());
        // A longer cut may not give fewer ticks; with the comparison to the same length of ticks
        // below, a half-read tick is shown to be left out.
        EXPECT_GE(r.ticks.size(), lastCount);
        lastCount = r.ticks.size();
        EXPECT_EQ(all(r.ticks), std::vector<TickInput>(ticks.begin(), ticks.begin() + lastCount));
        // At most the end mark is missing from here on, so no tick may be lost.
        if (cut >= whole.size() - endMarkSize) {
            EXPECT_EQ(r.ticks.size(), ticks.size());
        }
    }
}

TEST_F(RecordingFile, WriteFaultsAreReportedWithTheirReason)
{
    std::string error;
    // /dev/full opens without fault and fails on writing, so open has to push the header out and
    // look at the result before it returns.
    RecordingWriter full;
    EXPECT_FALSE(full.open("/dev/full", RecordingHeader(), error));
    EXPECT_EQ(error, "cannot write '/dev/full': No space left on device");
    EXPECT_FALSE(full.isOpen());

    EXPECT_FALSE(full.open("/no/such/folder/x.rec", RecordingHeader(), error));
    EXPECT_EQ(error, "cannot write '/no/such/folder/x.rec': No such file or directory");
}

// A header no game can be played from is not written: the reader would refuse it.
TEST_F(RecordingFile, RefusesAHeaderNoGameCanBePlayedFrom)
{
    struct Case {
        float sensitivity, size, scale;
        std::string why;
    };
    // A size or scale of 0 counts as not given, so the first three rows fail for their sensitivity
    // alone. In the last row each value would do by itself; it is the pair that is refused.
    const Case cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 0, 0, "the sensitivity is not a finite number"},
        {3e38f, 0, 0, "the sensitivity is 3e+38, not a number greater than 0 and at most 100"},
        {0, 0, 0, "the sensitivity is 0, not a number greater than 0 and at most 100"},
        {0.8f, -1, 0, "model 'm.obj': its size is -1, not a number greater than 0"},
        {0.8f, 0, -0.5f, "model 'm.obj': its scale is -0.5, not a number greater than 0"},
        {0.8f, 2, 3, "model 'm.obj': its size and scale are both given"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        RecordingHeader header;
        header.sensitivity = c.sensitivity;
        ModelPlacement m;
        m.path = "m.obj";
        m.size = c.size;
        m.scale = c.scale;
        header.models.push_back(m);
        RecordingWriter w;
        std::string error;
        EXPECT_FALSE(w.open(path(), header, error));
        EXPECT_EQ(error, "cannot record '" + path() + "': " + c.why);
        EXPECT_FALSE(w.isOpen());
    }
}

// At its largest size the recording ends complete with the ticks it holds, and takes no more.
TEST_F(RecordingFile, AFullRecordingEndsCompleteWithTheTicksItHolds)
{
    std::string error;
    std::size_t headerSize = 0;
    {
        RecordingWriter sizing;
        ASSERT_TRUE(sizing.open(path(), sampleHeader(), error)) << error;
        headerSize = testfiles::readBytes(path()).size();
    }
    // Four ticks of seven bytes make 28, and 28 + 13 = 41 fits in 42; a fifth would need 35 + 13 =
    // 48. Only two of the 13 are used in the end, for the end mark, hence headerSize + 30 in the
    // message.
    const std::uint64_t most = headerSize + 42;
    RecordingWriter small([] { return 0.0; }, most);
    ASSERT_TRUE(small.open(path(), sampleHeader(), error)) << error;
    // A record byte and an event count, then three bytes for the turn (its kind and two small
    // values) and two for the key (its kind and character).
    const TickInput busy{{turn(3, -4), key('w')}}; // seven bytes
    std::uint64_t taken = 0;
    while (small.writeTick(busy))
        ++taken;
    EXPECT_EQ(taken, 4u); // 28 bytes and 13 kept free for the end, but not a fifth
    EXPECT_EQ(small.error(), "the recording reached " + std::to_string(headerSize + 30) +
                                 " bytes, the most one holds; it ends complete after 4 ticks");
    EXPECT_FALSE(small.writeTick(busy));
    EXPECT_LE(testfiles::readBytes(path()).size(), most);

    Recording r;
    ASSERT_TRUE(readRecording(path(), r, error)) << error;
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(all(r.ticks), std::vector<TickInput>(4, busy));
}

// An event no game makes would replay as something else: the recording stops there instead.
TEST_F(RecordingFile, RefusesEventsThatNoGameMakes)
{
    // A key outside the nine, buttons on either side of 0 to 2, a second value on a key, a kind
    // that does not exist and one that does not belong here.
    const TickInput bad[] = {{{key('q')}},
                             {{press(3)}},
                             {{release(-1)}},
                             {{{InputKind::key, 'w', 1}}},
                             {{{static_cast<InputKind>(9), 0, 0}}},
                             {{{InputKind::leave, 0, 0}}}}; // only a game played together has it
    for (const TickInput &tick : bad) {
        // The loop variable is a reference into bad, so the difference of addresses is the row's
        // index; a copy would break that.
        SCOPED_TRACE("case " + std::to_string(&tick - bad));
        RecordingWriter w;
        std::string error;
        ASSERT_TRUE(w.open(path(), RecordingHeader(), error)) << error;
        // The good tick has index 0, so the refused one is tick 1 in the message.
        ASSERT_TRUE(w.writeTick({{turn(1, 1)}}));
        EXPECT_FALSE(w.writeTick(tick));
        EXPECT_EQ(w.error().rfind("cannot record tick 1: an input event", 0), 0u) << w.error();
        // One refusal ends the writer: a good tick is turned down too, and close reports failure
        // and leaves no end mark, so the file reads as incomplete with its one good tick.
        EXPECT_FALSE(w.writeTick({{turn(1, 1)}}));
        EXPECT_FALSE(w.close());

        Recording r;
        ASSERT_TRUE(readRecording(path(), r, error)) << error;
        EXPECT_EQ(r.ticks.size(), 1u);
        EXPECT_FALSE(r.complete);
    }
}

TEST(RecordingRead, AFileThatCannotBeReadSaysWhy)
{
    const std::string folder = FORTRESS_BINARY_DIR;
    // A FIFO no one writes to would block a reader for ever; a file past the largest recording
    // would take memory for nothing (it is sparse: it takes no room on the disk).
    const std::string fifo = folder + "/recording_test_fifo.rec";
    // mkfifo fails if the name exists, so one left by a broken-off run goes first.
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = folder + "/recording_test_huge.rec";
    std::FILE *f = std::fopen(huge.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ASSERT_EQ(truncate(huge.c_str(), off_t(RECORDING_MAX_BYTES + 1)), 0);
    const std::pair<std::string, std::string> cases[] = {
        {"/no/such/game.rec", "cannot read '/no/such/game.rec': No such file or directory"},
        {folder, "cannot read '" + folder + "': the path is a folder, not a file"},
        {"/dev/zero", "cannot read '/dev/zero': the path is not a regular file"},
        {fifo, "cannot read '" + fifo + "': the path is not a regular file"},
        {huge, "cannot read '" + huge + "': the file is too large (" +
                   std::to_string(RECORDING_MAX_BYTES + 1) + " bytes; at most " +
                   std::to_string(RECORDING_MAX_BYTES) + " are read)"},
    };
    for (const auto &[path, message] : cases) {
        Recording r;
        std::string error;
        RecordingError kind = RecordingError::none;
        EXPECT_FALSE(readRecording(path, r, error, &kind));
        // Faults of the path or of the file as a whole are one kind, apart from damage in the
        // bytes read.
        EXPECT_EQ(kind, RecordingError::unreadable);
        EXPECT_EQ(error, message);
    }
    std::remove(fifo.c_str());
    std::remove(huge.c_str());
}

// Format 1, which has no check of its header: the rules for its values are tried without one.
Bytes bareHeader()
{
    // FORTRPLY, format 1, seed 7, sensitivity 0.8, no options, no models.
    return {'F', 'O', 'R', 'T', 'R', 'P', 'L', 'Y', 1, 0, 7, 0, 0, 0,
            0xcd, 0xcc, 0x4c, 0x3f, 0, 0, 0, 0, 0};
}

// One model 'm' of that header, at byte 23: its size at byte 41, its scale at byte 45.
Bytes modelRecord(Bytes size, Bytes scale)
{
    // The length 1 as four bytes, low byte first, then the path and one more byte. Six bytes,
    // twelve for the place, four each for size and scale and eight for the hash make 34, so the
    // record covers bytes 23 to 56.
    Bytes m = {1, 0, 0, 0, 'm', 0};
    m.resize(m.size() + 12); // at 0,0,0
    m.insert(m.end(), size.begin(), size.end());
    m.insert(m.end(), scale.begin(), scale.end());
    m.resize(m.size() + 8); // its hash
    return m;
}

Bytes with(Bytes bytes, std::size_t at, Bytes patch)
{
    // The patch overwrites and does not insert, so it must end within bytes.
    std::copy(patch.begin(), patch.end(), bytes.begin() + at);
    return bytes;
}

Bytes plus(Bytes bytes, Bytes tail)
{
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

TEST(RecordingRead, DamageIsNamedWithItsPlace)
{
    // The bare header's 23 bytes: the mark at 0 to 7, format at 8, seed at 10, sensitivity at 14,
    // options at 18 and the model count at 19, numbers low byte first. What is added with plus
    // therefore begins at byte 23.
    const Bytes header = bareHeader();
    // Only the lowest of the four count bytes is set, which makes the count 1.
    const Bytes oneModel = with(header, 19, {1});
    struct Case {
        const char *name;
        Bytes bytes;
        RecordingError kind;
        std::string message; // after "'t.rec' "
    };
    const RecordingError bad = RecordingError::malformed;
    // Records after the header begin with their type: 0 is one empty tick, 1 a run, 2 a tick with
    // events, 3 the end mark. For "not a game key" that puts type 2 at byte 23, the count at 24,
    // kind 2 and 'w' at 25 and 26, and the next kind and 'q' at 27 and 28, the place named. Long
    // numbers carry seven bits a byte, lowest first: 0x20 after five 0x80 is 32 shifted by 35, or
    // 1099511627776. After nine 0xff bytes one bit is left, so a tenth byte of 2 is too much.
    const Case cases[] = {
        {"empty", {}, RecordingError::badMagic, "is empty, not a Fortress recording"},
        {"wrong magic", with(header, 0, {'P', 'K', 3, 4}), RecordingError::badMagic,
         "is not a Fortress recording"},
        {"newer format", with(header, 8, {5, 0}), RecordingError::newerVersion,
         "was written by a newer Fortress (format 5; this one reads format 4)"},
        {"format 0", with(header, 8, {0, 0}), bad, "is damaged at byte 8: unknown format 0"},
        {"cut header", Bytes(header.begin(), header.begin() + 15), bad,
         "ends inside its header, at byte 15"},
        {"sensitivity NaN", with(header, 14, {0, 0, 0xc0, 0x7f}), bad,
         "is damaged at byte 14: the sensitivity is not a finite number"},
        {"sensitivity 3e38", with(header, 14, {0xe6, 0xb1, 0x61, 0x7f}), bad,
         "is damaged at byte 14: the sensitivity is 3e+38, not a number greater than 0 and at most 100"},
        {"sensitivity 0", with(header, 14, {0, 0, 0, 0}), bad,
         "is damaged at byte 14: the sensitivity is 0, not a number greater than 0 and at most 100"},
        {"negative size", plus(oneModel, modelRecord({0, 0, 0, 0xc0}, {0, 0, 0, 0})), bad,
         "is damaged at byte 41: model 1's size is -2, not a number greater than 0"},
        {"negative scale", plus(oneModel, modelRecord({0, 0, 0, 0}, {0, 0, 0, 0xc0})), bad,
         "is damaged at byte 45: model 1's scale is -2, not a number greater than 0"},
        {"negative size and scale", plus(oneModel, modelRecord({0, 0, 0, 0xc0}, {0, 0, 0, 0xc0})),
         bad, "is damaged at byte 41: model 1's size is -2, not a number greater than 0"},
        {"size and scale", plus(oneModel, modelRecord({0, 0, 0, 0x40}, {0, 0, 0, 0x40})), bad,
         "is damaged at byte 45: model 1's size and scale are both given"},
        {"unknown options", with(header, 18, {4}), bad, "is damaged at byte 18: unknown options 4"},
        {"huge model count", with(header, 19, {0xff, 0xff, 0xff, 0xff}), bad,
         "is damaged at byte 19: a count of 4294967295 models"},
        {"huge path", plus(oneModel, {0xff, 0xff, 0xff, 0xff}), bad,
         "is damaged at byte 23: model 1's path is 4294967295 bytes long"},
        {"path with a zero byte", plus(oneModel, {2, 0, 0, 0, 'a', 0}), bad,
         "is damaged at byte 28: model 1's path holds a zero byte"},
        {"unknown record", plus(header, {0, 0x7f}), bad,
         "is damaged at byte 24: unknown record 0x7f"},
        {"unknown kind", plus(header, {2, 1, 9}), bad,
         "is damaged at byte 25: unknown input kind 9"},
        {"a leave in a game played alone", plus(header, {2, 1, 5, 0}), bad,
         "is damaged at byte 25: unknown input kind 5"},
        {"kind zero", plus(header, {2, 1, 0, 0}), bad,
         "is damaged at byte 25: unknown input kind 0"},
        {"button 3", plus(header, {2, 1, 3, 3}), bad, "is damaged at byte 26: no mouse button 3"},
        {"not a game key", plus(header, {2, 2, 2, 'w', 2, 'q'}), bad,
         "is damaged at byte 28: key 'q' is not a game key"},
        {"unprintable key", plus(header, {2, 1, 2, 0}), bad,
         "is damaged at byte 26: key 0x00 is not a game key"},
        {"turn past 32 bits", plus(header, {2, 1, 1, 0x80, 0x80, 0x80, 0x80, 0x10, 0}), bad,
         "is damaged at byte 26: a turn out of range"},
        {"a tick of no events", plus(header, {2, 0}), bad,
         "is damaged at byte 23: a tick of 0 events"},
        {"huge event count", plus(header, {2, 0x80, 0x80, 0x80, 0x80, 0x80, 0x20}), bad,
         "is damaged at byte 23: a tick of 1099511627776 events"},
        {"number past 64 bits",
         plus(header, {1, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 2}), bad,
         "is damaged at byte 24: a number longer than 64 bits"},
        {"run of none", plus(header, {1, 0}), bad, "is damaged at byte 23: a run of 0 empty ticks"},
        {"run too long", plus(header, {1, 121}), bad,
         "is damaged at byte 23: a run of 121 empty ticks"},
        {"end mark miscounts", plus(header, {0, 1, 4, 3, 6}), bad,
         "is damaged at byte 26: the end mark counts 6 ticks, but 5 came before it"},
        {"bytes after the end mark", plus(header, {0, 3, 1, 0}), bad,
         "is damaged at byte 26: bytes after the end mark"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Recording r;
        // Ticks from an earlier use, which a failed parse must clear.
        r.ticks.addEmpty(3);
        std::string error;
        RecordingError kind = RecordingError::none;
        EXPECT_FALSE(parseRecording(c.bytes.data(), c.bytes.size(), r, error, "t.rec", &kind));
        EXPECT_EQ(error, "'t.rec' " + c.message);
        EXPECT_EQ(kind, c.kind);
        EXPECT_TRUE(r.ticks.empty());
    }
}

// Four megabytes of two-byte runs stand for a quarter of a billion empty ticks: read, they take
// no more memory than the file (kept tick by tick they took six gigabytes).
TEST(RecordingRead, RunsOfEmptyTicksTakeMemoryAsSmallAsTheirFile)
{
    const std::size_t runs = 2 * 1024 * 1024;
    Bytes bytes = bareHeader();
    // getrusage gives the highest memory use so far. Growing the array by copying would raise that
    // peak before the first reading and hide what the parse takes.
    bytes.reserve(bytes.size() + 2 * runs);
    for (std::size_t i = 0; i < runs; ++i)
        bytes.insert(bytes.end(), {1, 120});
    rusage before;
    getrusage(RUSAGE_SELF, &before);
    Recording r;
    std::string error;
    ASSERT_TRUE(parseRecording(bytes.data(), bytes.size(), r, error)) << error;
    rusage after;
    getrusage(RUSAGE_SELF, &after);
    // 2097152 runs of 120 make 251658240 ticks from 4 MiB of records, and the peak may grow by
    // less than those 4 MiB.
    EXPECT_EQ(r.ticks.size(), 120u * runs);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 4 * 1024); // kilobytes
}

TEST(RecordingRead, TheBareHeaderReadsAsAnUnfinishedEmptyGame)
{
    const Bytes header = bareHeader();
    Recording r;
    std::string error;
    // The input may end right after the header: that is a recording with no whole tick yet, not
    // damage.
    ASSERT_TRUE(parseRecording(header.data(), header.size(), r, error)) << error;
    EXPECT_EQ(r.header.seed, 7u);
    EXPECT_EQ(r.header.sensitivity, 0.8f);
    EXPECT_FALSE(r.complete);
    EXPECT_TRUE(r.ticks.empty());
    EXPECT_EQ(truncationNote("x.rec", r),
              "recording 'x.rec' ends without its end mark: replaying its 0 whole ticks");
}

// The header ends with a check of its bytes: a damaged byte there is named, and never taken for
// a model that changed or a game played otherwise.
TEST_F(RecordingFile, DamageInTheHeaderIsNamedWithItsByte)
{
    std::string error;
    ASSERT_TRUE(writer.open(path(), sampleHeader(), error)) << error;
    const std::size_t headerSize = testfiles::readBytes(path()).size();
    for (const TickInput &t : sampleTicks())
        ASSERT_TRUE(writer.writeTick(t));
    ASSERT_TRUE(writer.close());
    const Bytes whole = testfiles::readBytes(path());
    Recording r;
    // The undamaged bytes must parse, or the refusals below would prove nothing.
    ASSERT_TRUE(parseRecording(whole.data(), whole.size(), r, error, "t.rec")) << error;

    // The model count and each path's length say where the header's parts lie: damage there
    // is found where the parts stop making sense.
    const std::size_t secondModel = 23 + 4 + sampleHeader().models[0].path.size() + 1 + 20 + 8 + 1;
    auto inALength = [&](std::size_t at) {
        return (at >= 19 && at < 27) || (at >= secondModel && at < secondModel + 4);
    };
    // Starts after the mark and the format, whose damage has other messages, and runs through the
    // check's own four bytes at the end.
    for (std::size_t at = 10; at < headerSize; ++at)
        for (unsigned char flip : {0x01, 0x80, 0xff}) {
            SCOPED_TRACE("byte " + std::to_string(at) + " xor " + std::to_string(flip));
            Bytes damaged = whole;
            // damaged is a fresh copy of whole, so one byte differs; the three masks turn its
            // lowest bit, its highest bit and all eight.
            damaged[at] ^= flip;
            RecordingError kind = RecordingError::none;
            EXPECT_FALSE(parseRecording(damaged.data(), damaged.size(), r, error, "t.rec", &kind));
            EXPECT_EQ(kind, RecordingError::malformed);
            if (inALength(at))
                EXPECT_TRUE(error.rfind("'t.rec' is damaged at byte ", 0) == 0 ||
                            error.rfind("'t.rec' ends inside its header", 0) == 0)
                    << error;
            else
                EXPECT_EQ(error, "'t.rec' is damaged at byte " + std::to_string(at) +
                                     ": the header does not match its check");
        }
    // Damage in more than one byte is not placed: the check's own place is named.
    Bytes twice = with(whole, 10, {0, 0});
    // The seed's two lowest bytes, 0xef and 0xbe, have both become 0. The check fills the last
    // four bytes of the header and covers what comes before it.
    EXPECT_FALSE(parseRecording(twice.data(), twice.size(), r, error, "t.rec"));
    EXPECT_EQ(error, "'t.rec' is damaged at byte " + std::to_string(headerSize - 4) +
                         ": the header's check here does not match its bytes 0 to " +
                         std::to_string(headerSize - 5));
}

// CRC-32 as zlib computes it, for headers made by hand.
std::uint32_t crc32Of(const Bytes &bytes)
{
    std::uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes) {
        c ^= b;
        // Eight shifts take one byte, lowest bit first; the constant goes in when a 1 falls out.
        // Starting from all ones and turning all bits at the end are part of CRC-32, and an empty
        // input gives 0.
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xffffffffu;
}

// Each model keeps the axis its file has up; recordings of the formats before it stand their
// models y up, and a byte that names no axis is damage, refused with its place.
TEST_F(RecordingFile, KeepsEachModelsUpAxis)
{
    std::string error;
    RecordingHeader header = sampleHeader();
    header.models[0].upAxis = 'x';
    ASSERT_TRUE(writer.open(path(), header, error)) << error;
    ASSERT_TRUE(writer.close());
    Recording r;
    ASSERT_TRUE(readRecording(path(), r, error)) << error;
    ASSERT_EQ(r.header.models.size(), 2u);
    EXPECT_EQ(r.header.models[0].upAxis, 'x');
    EXPECT_EQ(r.header.models[1].upAxis, 'z');

    const std::string older =
        std::string(FORTRESS_SOURCE_DIR) + "/fuzz/recording/seeds/v2_models_and_every_event.rec";
    ASSERT_TRUE(readRecording(older, r, error)) << error;
    ASSERT_FALSE(r.header.models.empty());
    for (const ModelPlacement &m : r.header.models)
        EXPECT_EQ(m.upAxis, 'y');

    // Format 3, one model 'm' whose up axis, at byte 57, is patched and checked again.
    Bytes bytes = plus(with(bareHeader(), 8, {3}), modelRecord({0, 0, 0, 0}, {0, 0, 0, 0}));
    // One model, whose record ends at byte 56, so the axis pushed next lies at byte 57.
    bytes[19] = 1;
    bytes.push_back('y');
    const unsigned char axes[] = {'x', 'y', 'z', 'q', 'Y', 0};
    for (unsigned char axis : axes) {
        SCOPED_TRACE(int(axis));
        Bytes b = bytes;
        b.back() = axis;
        // Taken after the axis is patched and added low byte first, so the header matches its
        // check and only the axis can be refused.
        const std::uint32_t check = crc32Of(b);
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<unsigned char>(check >> (8 * i)));
        const bool good = axis == 'x' || axis == 'y' || axis == 'z';
        EXPECT_EQ(parseRecording(b.data(), b.size(), r, error, "t.rec"), good) << error;
        if (good) {
            EXPECT_EQ(r.header.models.at(0).upAxis, char(axis));
        } else {
            char shown[8];
            std::snprintf(shown, sizeof shown, axis > 32 ? "'%c'" : "0x%02x", axis);
            EXPECT_EQ(error, std::string("'t.rec' is damaged at byte 57: model 1's up axis is ") +
                                 shown + ", not x, y or z");
        }
    }

    RecordingWriter w;
    // The writer has the same rule and names the model by its path, where the reader gives its
    // number.
    header.models[1].upAxis = 'w';
    EXPECT_FALSE(w.open(path(), header, error));
    EXPECT_EQ(error, "cannot record '" + path() + "': model '" + header.models[1].path +
                         "' has no up axis x, y or z");
}

TEST(RecordingHash, KnownValuesAndOneChangedByte)
{
    // Fixed values pin the function itself: recordings keep a hash per model, and another function
    // would make kept hashes disagree with unchanged files.
    EXPECT_EQ(hashBytes("", 0), 0xcbf29ce484222325ull);
    EXPECT_EQ(hashBytes("a", 1), 0xaf63dc4c8601ec8cull);
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    std::uint64_t before = hashBytes(text.data(), text.size());
    // The 1 in the second line, after the eight characters of the first line, its v and a space.
    text[10] = '2';
    EXPECT_NE(hashBytes(text.data(), text.size()), before);
}

TEST(RecordingHash, HashFileHashesTheWholeFileOrSaysWhy)
{
    const std::string path = std::string(FORTRESS_BINARY_DIR) + "/recording_test_hash.obj";
    std::string text(200000, 'x'); // longer than one read
    // Far beyond the start, so a hash of the first read alone would differ.
    text[123456] = 'y';
    std::FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::uint64_t hash = 0;
    std::string error;
    EXPECT_TRUE(hashFile(path, hash, error)) << error;
    EXPECT_EQ(hash, hashBytes(text.data(), text.size()));
    std::remove(path.c_str());

    EXPECT_FALSE(hashFile("/no/such/model.obj", hash, error));
    EXPECT_EQ(error, "cannot read '/no/such/model.obj': No such file or directory");
}

} // namespace

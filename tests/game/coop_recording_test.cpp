// Recordings of games played together (format 4): the players and every player's input survive,
// a game played alone is still format 3, the file always holds whole ticks of every player, and
// damaged bytes give one line naming the fault and where.
#include "game/recording.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

using Bytes = std::vector<unsigned char>;

// An event is a kind and two whole numbers. Only a turn uses both, for right and down; a key puts
// its character in the first, a press its button, and the rest stay 0. The leave below carries 0
// in both.
InputEvent turn(std::int32_t right, std::int32_t down) { return {InputKind::turn, right, down}; }
InputEvent key(char k) { return {InputKind::key, k, 0}; }
InputEvent press(int button) { return {InputKind::press, button, 0}; }
const InputEvent kLeave{InputKind::leave, 0, 0};

// A header that must be accepted, with values chosen at the edges: a name outside ASCII, an empty
// name, a sensitivity of exactly 100, the most allowed, and both settings of invertY. The refusal
// tests start from it and spoil one thing at a time, so it has to stay valid.
RecordingHeader coopHeader()
{
    RecordingHeader h;
    h.seed = 77;
    h.players = {{"Ana", 0.8f, false}, {"Zoë the Bold", 2.5f, true}, {"", 100, false}};
    // An index from 0, so 2 is the last of the three players; 3 is the first value refused.
    h.localPlayer = 2;
    h.classic = true;
    return h;
}

// Game ticks of three players: player 1 leaves at the third, and inputs empty for them after.
std::vector<std::vector<TickInput>> coopTicks()
{
    // The outer list is ticks, the next one players 0 to 2, and the innermost one player's events.
    // Player 1's leave is alone in its input in tick 2, because nothing may follow a leave.
    std::vector<std::vector<TickInput>> ticks = {
        {{{turn(3, -4), press(0)}}, {}, {{key('p')}}},
        {{}, {{key('w'), key('w')}}, {}},
        {{{key('z')}}, {{kLeave}}, {{turn(-1, 1)}}},
    };
    // The added ticks hold three empty inputs each, 600 in a row. With the one key tick after them
    // the game has 3 + 200 + 1 = 204 ticks, and the run must end exactly where that key begins.
    ticks.resize(ticks.size() + 200, std::vector<TickInput>(3)); // more than one run record holds
    ticks.push_back({{{key('p')}}, {}, {}});
    return ticks;
}

// Puts the inputs in the order a recording holds them: tick by tick, and within a tick by player.
// With three players, player p's input in tick t lands at index 3t + p, so tick 2's leave by
// player 1 is at index 7.
std::vector<TickInput> flat(const std::vector<std::vector<TickInput>> &ticks)
{
    std::vector<TickInput> inputs;
    for (const auto &tick : ticks)
        inputs.insert(inputs.end(), tick.begin(), tick.end());
    return inputs;
}

// CRC-32 as the header's check has it (zlib's).
std::uint32_t crc32(const Bytes &bytes, std::size_t size)
{
    // Worked out bit by bit, lowest bit first, with the register inverted before and after. It is
    // computed here apart from the recording code, so a mistake there cannot cancel itself out in
    // the tests.
    std::uint32_t c = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) {
        c ^= bytes[i];
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xffffffffu;
}

class CoopRecording : public ::testing::Test {
protected:
    void TearDown() override { std::remove(path_.c_str()); }
    const std::string &path() const { return path_; }

    // The ticks written with a still clock and closed; the file's bytes.
    Bytes written(const RecordingHeader &header, const std::vector<std::vector<TickInput>> &ticks)
    {
        // The clock stands at 0, so no time passes for the writer however long the test takes.
        RecordingWriter writer([] { return 0.0; });
        std::string error;
        EXPECT_TRUE(writer.open(path(), header, error)) << error;
        for (const auto &tick : ticks)
            EXPECT_TRUE(writer.writePlayersTick(tick)) << writer.error();
        EXPECT_EQ(writer.tickCount(), ticks.size());
        EXPECT_TRUE(writer.close()) << writer.error();
        return testfiles::readBytes(path());
    }

private:
    // Named after the running test, so tests of this fixture do not share a file even when run
    // side by side. The test's info is already set when the fixture is built, which this
    // initialiser relies on.
    std::string path_ = std::string(FORTRESS_BINARY_DIR) + "/coop_recording_test_" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".rec";
};

} // namespace

TEST_F(CoopRecording, KeepsThePlayersAndEveryPlayersInput)
{
    const Bytes bytes = written(coopHeader(), coopTicks());
    ASSERT_GT(bytes.size(), 10u);
    // The format number follows the eight bytes of FORTRPLY, low byte first.
    EXPECT_EQ(bytes[8], 4);
    EXPECT_EQ(bytes[9], 0);
    Recording r;
    std::string error;
    ASSERT_TRUE(readRecording(path(), r, error)) << error;
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.header.seed, 77u);
    EXPECT_TRUE(r.header.classic);
    EXPECT_EQ(r.header.localPlayer, 2);
    const RecordingHeader h = coopHeader();
    ASSERT_EQ(r.header.players.size(), h.players.size());
    for (std::size_t i = 0; i < h.players.size(); ++i) {
        EXPECT_EQ(r.header.players[i].name, h.players[i].name);
        // Exact equality is right here: a sensitivity is stored as the four bytes of its float, so
        // nothing is rounded on the way.
        EXPECT_EQ(r.header.players[i].sensitivity, h.players[i].sensitivity);
        EXPECT_EQ(r.header.players[i].invertY, h.players[i].invertY);
    }
    EXPECT_EQ(r.playersPerTick(), 3u);
    EXPECT_EQ(r.gameTicks(), coopTicks().size());
    EXPECT_EQ(std::vector<TickInput>(r.ticks.begin(), r.ticks.end()), flat(coopTicks()));

    // A game played alone is written as it always was.
    RecordingWriter alone;
    ASSERT_TRUE(alone.open(path(), RecordingHeader(), error)) << error;
    ASSERT_TRUE(alone.close());
    const Bytes single = testfiles::readBytes(path());
    ASSERT_GT(single.size(), 10u);
    EXPECT_EQ(single[8], 3);
    // FORTRPLY 8, format 2, seed 4, sensitivity 4, options 1, models 4, then the check 4 and the
    // end mark 2: 29 bytes. There is no room in that for a list of players, which is what keeps
    // format 3 as it was.
    EXPECT_EQ(single.size(), 8 + 2 + 4 + 4 + 1 + 4 + 4 + 2u); // header, check, end mark
}

TEST_F(CoopRecording, RefusesPlayersAndInputsNoGameTogetherHas)
{
    struct HeaderCase {
        const char *name;
        void (*change)(RecordingHeader &);
        std::string error;
    };
    // The recording machine's player is named by index from 0, but names and sensitivities count
    // players from 1, so players[1] is "player 2". Cutting the list to one player also leaves
    // localPlayer 2 out of range, yet the count is what must be named: it is checked first.
    const HeaderCase headers[] = {
        {"one player", [](RecordingHeader &h) { h.players.resize(1); }, "a game of 1 players"},
        {"five players", [](RecordingHeader &h) { h.players.resize(5); }, "a game of 5 players"},
        {"no such local player", [](RecordingHeader &h) { h.localPlayer = 3; },
         "the recording machine's player 3 is not in the game"},
        {"a name too long", [](RecordingHeader &h) { h.players[1].name = std::string(33, 'n'); },
         "player 2's name cannot be kept"},
        {"a name with a line break", [](RecordingHeader &h) { h.players[0].name = "a\nb"; },
         "player 1's name cannot be kept"},
        {"a sensitivity of 0", [](RecordingHeader &h) { h.players[2].sensitivity = 0; },
         "player 3: the sensitivity is 0, not a number greater than 0 and at most 100"},
    };
    for (const HeaderCase &c : headers) {
        SCOPED_TRACE(c.name);
        RecordingHeader h = coopHeader();
        c.change(h);
        RecordingWriter w;
        std::string error;
        EXPECT_FALSE(w.open(path(), h, error));
        EXPECT_EQ(error, "cannot record '" + path() + "': " + c.error);
    }

    struct TickCase {
        const char *name;
        std::vector<TickInput> tick;
        std::string error;
    };
    // Both are tried after the three opening ticks, so the refused one is tick 3, counted from 0,
    // and player index 1 has already left. In the second case that player's input is empty, so the
    // only fault is the key after player 0's leave.
    const TickCase ticks[] = {
        {"input after leaving", {{}, {{key('w')}}, {}},
         "cannot record tick 3: player 2 has input after leaving"},
        {"a leave before other input", {{{kLeave, key('w')}}, {}, {}},
         "cannot record tick 3: an input event (kind 5, 0, 0) that a game cannot have"},
    };
    for (const TickCase &c : ticks) {
        SCOPED_TRACE(c.name);
        RecordingWriter w;
        std::string error;
        ASSERT_TRUE(w.open(path(), coopHeader(), error)) << error;
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(w.writePlayersTick(coopTicks()[std::size_t(i)])) << w.error();
        EXPECT_FALSE(w.writePlayersTick(c.tick));
        EXPECT_EQ(w.error(), c.error);
        // A refused tick is not forgotten: closing afterwards must fail too.
        EXPECT_FALSE(w.close());
    }
}

// At its largest size a recording of a game played together still ends after a whole tick of
// every player, even when the inputs still waiting to be written are empty ones.
TEST_F(CoopRecording, AFullRecordingEndsAfterAWholeTick)
{
    RecordingHeader h = coopHeader();
    h.players.resize(2);
    h.localPlayer = 0;
    std::string error;
    std::size_t headerSize = 0;
    {
        RecordingWriter sizing;
        ASSERT_TRUE(sizing.open(path(), h, error)) << error;
        // Read while the writer is still open, so this counts on open() having put the whole
        // header in the file before it returns.
        headerSize = testfiles::readBytes(path()).size();
    }
    const std::vector<TickInput> tick = {{{turn(3, -4), key('w')}}, {}}; // seven bytes, one empty
    // A tick takes eight bytes, seven for the first input and one for the empty one. A room of 20
    // can therefore hold two ticks at most and 43 five, and the end mark must fit as well. The
    // rooms run out at different points within a tick.
    for (std::uint64_t room : {20, 21, 30, 43}) {
        SCOPED_TRACE(room);
        RecordingWriter small([] { return 0.0; }, headerSize + room);
        ASSERT_TRUE(small.open(path(), h, error)) << error;
        std::uint64_t taken = 0;
        // Ends at the first tick refused for lack of room, which is not counted and must not be in
        // the file. The recording is then read back with no close() in between, so the writer has
        // to add the end mark itself when it refuses.
        while (small.writePlayersTick(tick))
            ++taken;
        EXPECT_NE(small.error().find("it ends complete after " + std::to_string(taken) + " tick"),
                  std::string::npos)
            << small.error();
        EXPECT_LE(testfiles::readBytes(path()).size(), headerSize + room);
        Recording r;
        ASSERT_TRUE(readRecording(path(), r, error)) << error;
        EXPECT_TRUE(r.complete);
        EXPECT_EQ(r.gameTicks(), taken);
        std::vector<TickInput> expected;
        for (std::uint64_t i = 0; i < taken; ++i)
            expected.insert(expected.end(), tick.begin(), tick.end());
        EXPECT_EQ(std::vector<TickInput>(r.ticks.begin(), r.ticks.end()), expected);
    }
}

// A game killed inside a tick replays the whole ticks before it, each with every player's input.
TEST_F(CoopRecording, ACutAtAnyByteReplaysWholeTicks)
{
    const Bytes bytes = written(coopHeader(), coopTicks());
    const std::vector<TickInput> inputs = flat(coopTicks());
    std::uint64_t lastTicks = 0;
    for (std::size_t size = bytes.size() - 1; size > 0; --size) {
        Recording r;
        std::string error;
        if (!parseRecording(bytes.data(), size, r, error, "cut.rec")) {
            // A cut in the header leaves nothing to replay, so it is the one kind of cut that may
            // fail. From the header's end on, every cut must parse as an incomplete recording.
            EXPECT_NE(error.find("ends inside its header"), std::string::npos) << size;
            continue;
        }
        EXPECT_FALSE(r.complete);
        ASSERT_EQ(r.ticks.size() % 3, 0u) << size;
        const std::vector<TickInput> read(r.ticks.begin(), r.ticks.end());
        EXPECT_EQ(read, std::vector<TickInput>(inputs.begin(), inputs.begin() + read.size())) << size;
        if (size == bytes.size() - 1) {
            lastTicks = r.gameTicks();
            EXPECT_EQ(truncationNote("cut.rec", r),
                      "recording 'cut.rec' ends without its end mark: replaying its " +
                          std::to_string(lastTicks) + " whole ticks");
        }
    }
    // Losing one byte only spoils the end mark, so all 204 ticks must survive. Had that cut been
    // refused as a header fault, lastTicks would still be 0 and this would fail.
    EXPECT_EQ(lastTicks, coopTicks().size());
}

// The bytes of a two-player recording with the players Ana and Bo, no models, and each fault
// patched in (the header's check made anew, so that the fault itself is named).
TEST(CoopRecordingRead, DamageIsNamedWithItsPlace)
{
    // FORTRPLY, format 4, seed 7, sensitivity 0.8, no options, no models (bytes 0 to 22); 2
    // players, the machine's 1; "Ana" (length at 25) 0.8, no options (33); "Bo" (34) 0.8 (37),
    // none; the check at 42; the ticks from 46.
    const Bytes header = {'F', 'O', 'R', 'T', 'R', 'P', 'L', 'Y', 4, 0, 7, 0, 0, 0,
                          0xcd, 0xcc, 0x4c, 0x3f, 0, 0, 0, 0, 0,
                          2, 1,
                          3, 'A', 'n', 'a', 0xcd, 0xcc, 0x4c, 0x3f, 0,
                          2, 'B', 'o', 0xcd, 0xcc, 0x4c, 0x3f, 0,
                          0, 0, 0, 0};
    // Takes its bytes by value, so the shared header keeps its zeros. The check covers bytes 0 to
    // 41 and is stored low byte first in 42 to 45.
    auto checked = [](Bytes bytes) {
        const std::uint32_t check = crc32(bytes, 42);
        for (int i = 0; i < 4; ++i)
            bytes[42 + std::size_t(i)] = static_cast<unsigned char>(check >> (8 * i));
        return bytes;
    };
    // The patch goes in before the check is made, and must end before byte 42 or the check would
    // overwrite it.
    auto with = [&](std::size_t at, Bytes patch) {
        Bytes bytes = header;
        std::copy(patch.begin(), patch.end(), bytes.begin() + std::ptrdiff_t(at));
        return checked(bytes);
    };
    // The tail starts at byte 46, so its third byte is byte 48 in the messages.
    auto plus = [&](Bytes tail) {
        Bytes bytes = checked(header);
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    };
    {
        Recording r;
        std::string error;
        // Player 1's input with one event, the key w; a 0 for player 2's empty input; then the end
        // mark, 3, counting 2 inputs. Two inputs of two players make one tick.
        const Bytes good = plus({2, 1, 2, 'w', 0, 3, 2});
        ASSERT_TRUE(parseRecording(good.data(), good.size(), r, error)) << error;
        EXPECT_EQ(r.header.players[1].name, "Bo");
        EXPECT_EQ(r.header.localPlayer, 1);
        EXPECT_EQ(r.gameTicks(), 1u);
    }
    // Changed after the check was made: "Bo" becomes "Be", a perfectly good name, so only the
    // check can tell.
    Bytes unchecked = checked(header);
    unchecked[36] = 'e';
    const std::pair<Bytes, std::string> cases[] = {
        {with(23, {1}), "is damaged at byte 23: a game of 1 players"},
        {with(23, {5}), "is damaged at byte 23: a game of 5 players"},
        {with(24, {2}), "is damaged at byte 24: the recording machine's player 2 is not in the game"},
        {with(25, {33}), "is damaged at byte 25: player 1's name is 33 bytes long"},
        {with(27, {0x1b}), "is damaged at byte 27: player 1's name holds a control character"},
        {with(35, {0x7f}), "is damaged at byte 35: player 2's name holds a control character"},
        {with(37, {0, 0, 0, 0}),
         "is damaged at byte 37: player 2's sensitivity is 0, not a number greater than 0 and at most 100"},
        {with(29, {0, 0, 0xc0, 0x7f}), "is damaged at byte 29: player 1's sensitivity is not a finite number"},
        {with(33, {2}), "is damaged at byte 33: player 1's options are unknown: 2"},
        {unchecked, "is damaged at byte 36: the header does not match its check"},
        {Bytes(header.begin(), header.begin() + 30), "ends inside its header, at byte 30"},
        {plus({2, 1, 5, 1}), "is damaged at byte 49: a leave with the value 1"},
        {plus({2, 2, 5, 0, 2, 'w'}), "is damaged at byte 48: a leave before the end of its input"},
        {plus({2, 1, 5, 0, 0, 2, 1, 2, 'w'}), "is damaged at byte 51: player 1's input after they left"},
        {plus({0, 0, 0, 3, 3}),
         "is damaged at byte 49: the end mark counts 3 inputs, not whole ticks of 2 players"},
        {plus({2, 1, 6, 0}), "is damaged at byte 48: unknown input kind 6"},
    };
    for (const auto &[bytes, message] : cases) {
        SCOPED_TRACE(message);
        Recording r;
        std::string error;
        RecordingError kind = RecordingError::none;
        EXPECT_FALSE(parseRecording(bytes.data(), bytes.size(), r, error, "t.rec", &kind));
        EXPECT_EQ(error, "'t.rec' " + message);
        EXPECT_EQ(kind, RecordingError::malformed);
        // A header that fails partway must not hand over the players read so far.
        EXPECT_TRUE(r.header.players.empty());
    }
}

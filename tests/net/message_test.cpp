// The messages peers send: each kind reads back as written, and bytes no honest peer sends are
// refused with the reason, whatever they hold.
#include <gtest/gtest.h>

#include <functional>

#include "common/outside_file.h"
#include "net/message.h"

namespace {

// Builds a sample message of each kind and drives encodeMessage and decodeMessage with it, first
// for a round trip and then with damage whose refusal text is compared word for word. Damage is
// done either to the Message before encoding or to single bytes afterwards, so the refusal cases
// depend on the sample's values, on the order of its events and blocks, and on the byte layout.
// The last two tests leave messages aside and check how player names are cleaned, shortened and
// numbered.
Message sample(MessageKind kind)
{
    Message m;
    m.kind = kind;
    // The two players differ in each field, so swapped entries show. "Béa" is 3 characters but 4
    // bytes in UTF-8, which catches a length counted in characters.
    PlayerSetup ana{"Ana", 1.5f, true}, bea{"Béa", 0.8f, false};
    switch (kind) {
    case MessageKind::hello:
        m.version = "0.1.0";
        m.player = ana;
        break;
    case MessageKind::refusal:
        m.reason = RefusalReason::version;
        m.version = "0.2.0";
        break;
    // The braces are needed: without them the later case labels would jump past the initialisation
    // of crate, which C++ does not allow.
    case MessageKind::welcome: {
        m.setup.seed = 77;
        ModelPlacement crate;
        crate.path = "crate.obj";
        crate.isStatic = true;
        crate.placed = true;
        crate.at = NxVec3(1, 2, 3);
        crate.size = 4;
        crate.upAxis = 'z';
        crate.contentHash = 0x1234567890abcdefull;
        m.setup.models = {crate};
        // models, modelBytes and companions run in parallel: entry i of each belongs to model i,
        // so a model added here needs an entry in all three.
        m.modelBytes = {123456};
        m.companions = {{{"crate.mtl", 120, 77}, {"wood+2.png", 5000, 78}}};
        m.setup.players = {ana, bea};
        break;
    }
    case MessageKind::players:
        m.setup.players = {ana, bea};
        break;
    case MessageKind::modelRequest:
        // 300 does not fit in one byte and the offset 65536 does not fit in two, so a field
        // written too narrow would not read back the same.
        m.file = 300;
        m.offset = 65536;
        m.length = 16384;
        break;
    case MessageKind::modelChunk:
        m.file = 1;
        m.offset = 16384;
        // The explicit length keeps the zero byte and the 0xff after it: 8 characters of text and
        // 2 more bytes make 10. Built from the literal alone, the string would stop at 8.
        m.bytes = std::string("v 0 0 0\n\0\xff", 10);
        break;
    case MessageKind::start:
        m.setup.players = {ana, bea};
        m.you = 1;
        m.inputDelay = 5;
        break;
    case MessageKind::input: {
        m.acks = {{0, 12}, {2, 9}};
        TickInput busy;
        // One event of each kind used here, with a negative value and one close to the top of a
        // 32-bit int. The refusal cases reach the key as events[1] and the press as events[2], so
        // the order matters.
        busy.events = {{InputKind::turn, -300, 2000000000},
                       {InputKind::key, 'w', 0},
                       {InputKind::press, 2, 0},
                       {InputKind::release, 0, 0}};
        // The blocks differ in player, first tick and length, and an empty TickInput is a tick in
        // which nothing happened. One refusal case patches a byte counted from the end of the
        // message, which holds only while the last block is a single empty tick.
        m.blocks = {{1, 10, {busy, TickInput()}}, {3, 11, {TickInput()}}};
        break;
    }
    case MessageKind::leaveAt:
        m.leaver = 3;
        m.tick = 4000;
        break;
    case MessageKind::endAt:
    case MessageKind::outOfStep:
        m.tick = 36000;
        break;
    case MessageKind::hash:
        m.tick = 120;
        // All sixteen hex digits differ and the top bit is set, so a lost half, a changed byte
        // order or a narrower type would show.
        m.stateHash = 0xfedcba9876543210ull;
        break;
    case MessageKind::ready:
        break;
    }
    return m;
}

// Kept by hand: a new kind must be added here as well as in sample(), or the round trip passes
// without having tried it.
const MessageKind kEveryKind[] = {
    MessageKind::hello,   MessageKind::refusal, MessageKind::welcome,      MessageKind::players,
    MessageKind::modelRequest, MessageKind::modelChunk, MessageKind::start, MessageKind::input,
    MessageKind::leaveAt, MessageKind::endAt,   MessageKind::hash,         MessageKind::outOfStep,
    MessageKind::ready,
};

std::vector<unsigned char> bytesOf(const Message &m) { return encodeMessage(m); }

std::string refusalOf(const std::vector<unsigned char> &bytes)
{
    Message m;
    std::string why;
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be used
    // in a function that returns one. If the bytes are accepted, the failure is recorded and the
    // caller still compares the text.
    EXPECT_FALSE(decodeMessage(bytes.data(), bytes.size(), m, why));
    return why;
}

} // namespace

TEST(NetMessage, EveryKindReadsBackAsWritten)
{
    for (MessageKind kind : kEveryKind) {
        SCOPED_TRACE(int(kind));
        const Message sent = sample(kind);
        const std::vector<unsigned char> bytes = bytesOf(sent);
        Message got;
        std::string why;
        ASSERT_TRUE(decodeMessage(bytes.data(), bytes.size(), got, why)) << why;
        // Encoding the result again compares whatever the encoder writes without needing an
        // equality operator on Message. A field that the encoder leaves out would go unnoticed,
        // hence the direct comparisons further down.
        EXPECT_EQ(bytesOf(got), bytes);
        EXPECT_EQ(got.kind, kind);
    }
    // The fields that matter most, compared directly.
    const std::vector<unsigned char> input = bytesOf(sample(MessageKind::input));
    Message got;
    std::string why;
    ASSERT_TRUE(decodeMessage(input.data(), input.size(), got, why));
    ASSERT_EQ(got.blocks.size(), 2u);
    EXPECT_EQ(got.blocks[0].ticks, sample(MessageKind::input).blocks[0].ticks);
    EXPECT_EQ(got.blocks[1].player, 3);
    EXPECT_EQ(got.blocks[1].firstTick, 11u);
    const std::vector<unsigned char> welcome = bytesOf(sample(MessageKind::welcome));
    // got still holds the input message at this point, so this also reads a welcome into a Message
    // that was used before.
    ASSERT_TRUE(decodeMessage(welcome.data(), welcome.size(), got, why));
    EXPECT_EQ(got.setup.models.at(0).path, "crate.obj");
    EXPECT_EQ(got.setup.models.at(0).upAxis, 'z');
    EXPECT_EQ(got.modelBytes.at(0), 123456u);
    ASSERT_EQ(got.companions.at(0).size(), 2u);
    EXPECT_EQ(got.companions[0][1].name, "wood+2.png");
    EXPECT_EQ(got.companions[0][1].bytes, 5000u);
    EXPECT_EQ(got.setup.players.at(1).name, "Béa");
    EXPECT_TRUE(got.setup.players.at(0).invertY);
}

TEST(NetMessage, AHelloOfAnotherProtocolStillTellsItsVersion)
{
    Message hello = sample(MessageKind::hello);
    hello.protocol = COOP_PROTOCOL + 1;
    std::vector<unsigned char> bytes = bytesOf(hello);
    // Cuts the hello right after its version text: 13 bytes come before it and "0.1.0" adds 5, so
    // 18 remain and the player is gone.
    bytes.resize(1 + 8 + 2 + 2 + hello.version.size()); // a later protocol's rest is unknown
    // Stands for fields this protocol does not know. With a foreign protocol number the decoder
    // must accept both the missing player and the extra byte, whereas within its own protocol a
    // cut or a trailing byte is refused.
    bytes.push_back(0x55);
    Message got;
    std::string why;
    ASSERT_TRUE(decodeMessage(bytes.data(), bytes.size(), got, why)) << why;
    EXPECT_EQ(got.protocol, COOP_PROTOCOL + 1);
    EXPECT_EQ(got.version, "0.1.0");
}

TEST(NetMessage, BytesNoPeerSendsAreRefusedWithTheReason)
{
    using Bytes = std::vector<unsigned char>;
    // Changes the message before it is encoded. This works because the encoder writes out-of-range
    // values as they are and leaves the refusing to the decoder.
    auto edited = [](MessageKind kind, const std::function<void(Message &)> &edit) {
        Message m = sample(kind);
        edit(m);
        return bytesOf(m);
    };
    // Overwrites one encoded byte, for damage that a Message does not express, such as a count of
    // 5 with only two players behind it. Byte 0 is the kind, so 1 is the first byte of the
    // contents. at() throws if the offset lies outside the message.
    auto patched = [](MessageKind kind, std::size_t at, unsigned char value) {
        Bytes b = bytesOf(sample(kind));
        b.at(at) = value;
        return b;
    };
    // 33 bytes is one more than the 32 to which sanitiseName shortens a name.
    const Bytes longName =
        edited(MessageKind::hello, [](Message &m) { m.player.name = std::string(33, 'a'); });
    Bytes cut = bytesOf(sample(MessageKind::welcome));
    cut.pop_back();
    Bytes trailing = bytesOf(sample(MessageKind::endAt));
    trailing.push_back(0);
    // Lets a case count its offset from the end, where the last block lies, instead of adding up
    // the fields before it.
    const std::size_t inputSize = bytesOf(sample(MessageKind::input)).size();
    // Many cases sit one step past a bound. The numbers in the expected texts follow from the
    // constants: file 2112 is COOP_MAX_FILES itself, and 16385 is COOP_CHUNK_BYTES + 1. Changing
    // such a constant means changing the text too.
    struct Case {
        const char *what;
        Bytes bytes;
        const char *why;
    } cases[] = {
        {"nothing", {}, "the message ends early"},
        {"an unknown kind", {200}, "unknown message kind 200"},
        {"a hello without the magic", patched(MessageKind::hello, 1, 'X'), "not a Fortress hello"},
        {"a name too long", longName, "a name of 33 bytes"},
        {"a sensitivity that is no number",
         edited(MessageKind::hello, [](Message &m) { m.player.sensitivity = std::nanf(""); }),
         "a sensitivity is not a finite number"},
        {"a sensitivity of 0",
         edited(MessageKind::hello, [](Message &m) { m.player.sensitivity = 0; }),
         "a sensitivity out of range"},
        {"a model in a folder",
         edited(MessageKind::welcome, [](Message &m) { m.setup.models[0].path = "../x.obj"; }),
         "a model name that is not a plain file name"},
        {"a model named ..",
         edited(MessageKind::welcome, [](Message &m) { m.setup.models[0].path = ".."; }),
         "a model name that is not a plain file name"},
        {"a file beside a model in another folder",
         edited(MessageKind::welcome, [](Message &m) { m.companions[0][0].name = "../a.mtl"; }),
         "a file beside a model whose name is not a plain, safe file name"},
        {"a hidden file beside a model",
         edited(MessageKind::welcome, [](Message &m) { m.companions[0][0].name = ".bashrc"; }),
         "a file beside a model whose name is not a plain, safe file name"},
        {"a file number past any setup",
         edited(MessageKind::modelRequest, [](Message &m) { m.file = int(COOP_MAX_FILES); }),
         "file 2112 is past any setup"},
        {"a model up along q",
         edited(MessageKind::welcome, [](Message &m) { m.setup.models[0].upAxis = 'q'; }),
         "a model's up axis is not x, y or z"},
        {"a model with size and scale",
         edited(MessageKind::welcome, [](Message &m) { m.setup.models[0].scale = 2; }),
         "a model's size or scale out of range"},
        {"five players", patched(MessageKind::players, 1, 5), "a game of 5 players"},
        {"a refusal of no kind", patched(MessageKind::refusal, 1, 9), "unknown refusal 9"},
        {"a start naming no player", edited(MessageKind::start, [](Message &m) { m.you = 2; }),
         "player number 2 is no player"},
        {"an input delay of 1", edited(MessageKind::start, [](Message &m) { m.inputDelay = 1; }),
         "an input delay of 1 ticks"},
        {"an input delay of 31", edited(MessageKind::start, [](Message &m) { m.inputDelay = 31; }),
         "an input delay of 31 ticks"},
        {"a tick past any game",
         edited(MessageKind::input, [](Message &m) { m.blocks[0].firstTick = COOP_MAX_TICK + 1; }),
         "an input's tick 1099511627777 is past any game"},
        // The last block's first tick, 11 ticks before the first block's tick 10.
        {"a block beginning before the game", patched(MessageKind::input, inputSize - 2, 21),
         "an input's tick before the game"},
        {"a key that is no game key",
         edited(MessageKind::input, [](Message &m) { m.blocks[0].ticks[0].events[1].a = 'q'; }),
         "an input event no game has"},
        {"mouse button 3",
         edited(MessageKind::input, [](Message &m) { m.blocks[0].ticks[0].events[2].a = 3; }),
         "an input event no game has"},
        {"a model request past any file read",
         edited(MessageKind::modelRequest, [](Message &m) { m.offset = OUTSIDE_FILE_LIMIT + 1; }),
         "a chunk at byte 2147483649"},
        {"a chunk too large",
         edited(MessageKind::modelRequest, [](Message &m) { m.length = COOP_CHUNK_BYTES + 1; }),
         "a chunk of 16385 bytes"},
        {"a message cut short", cut, "the message ends early"},
        {"a byte after the message", trailing, "1 bytes after the message"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(refusalOf(c.bytes), c.why);
    }
}

TEST(NetMessage, NamesAreFitForATerminal)
{
    // Each byte that is not valid UTF-8 becomes its own question mark, so the surrogate gives
    // three, while a valid but unwanted character gives one however long it is, as the override of
    // 3 bytes does. A name that is empty or only spaces becomes "player". The bound is 32 bytes:
    // 31 letters and "é" make 33, so the whole "é" goes and 31 stay.
    struct Case {
        std::string given, shown;
    } cases[] = {
        {"Ana", "Ana"},
        {"Béa ☺", "Béa ☺"},
        {"\x1b[2Jwipe", "?[2Jwipe"},
        {"tab\there\n", "tab?here?"},
        {"\xc3", "?"},                                  // a character cut short
        {"\xc0\xaf", "??"},                             // an overlong '/'
        {"\xed\xa0\x80", "???"},                        // a surrogate
        {"abc\xe2\x80\xaexyz", "abc?xyz"},              // right-to-left override
        {"\xc2\x9b" "31m", "?31m"},                     // the one-byte CSI of C1
        {"", "player"},
        {"   ", "player"},
        {std::string(40, 'x'), std::string(32, 'x')},
        {std::string(31, 'x') + "é", std::string(31, 'x')}, // never half a character
    };
    for (const Case &c : cases)
        EXPECT_EQ(sanitiseName(c.given), c.shown) << c.given;
}

TEST(NetMessage, ASecondPlayerOfTheSameNameIsNumbered)
{
    const std::string long31 = std::string(29, 'x') + "é"; // 31 bytes
    // Numbering starts at 2 and takes the first free number. It is added to the whole name, so
    // "Ana 2" becomes "Ana 2 2" and not "Ana 3". The result must still fit in 32 bytes: 31 and "
    // 2" would make 33, and since removing one byte would split the "é", both its bytes go and 29
    // + 2 = 31 remain.
    struct Case {
        std::string name;
        std::vector<std::string> taken;
        std::string given;
    } cases[] = {
        {"Ana", {"Bea"}, "Ana"},
        {"Ana", {"Ana"}, "Ana 2"},
        {"Ana", {"Ana", "Ana 2", "Bea"}, "Ana 3"},
        {"Ana 2", {"Ana", "Ana 2"}, "Ana 2 2"},
        {long31, {long31}, std::string(29, 'x') + " 2"}, // the é goes whole
    };
    for (const Case &c : cases)
        EXPECT_EQ(uniqueName(c.name, c.taken), c.given) << c.name;
}

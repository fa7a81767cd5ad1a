// Messages as little-endian bytes, a kind byte first, written and read field by field through one
// bounded reader that never reads past the end. Input events follow the rules a recording keeps
// (game keys only, buttons 0 to 2), so a peer can send nothing a recording of the game could not
// hold.
#include "net/message.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "common/bytes.h"
#include "common/check.h"
#include "common/outside_file.h"
#include "game/recording.h"

namespace {

// The decoder's one way out.
struct Bad {
    // Only this type is caught in decodeMessage, so a failed allocation or any other exception
    // passes through to the caller.
    std::string why;
};

// The length goes first in two bytes, so text must be at most 65535 bytes long. No terminator is
// written, and Reader::string takes the same layout back.
void putString(std::vector<unsigned char> &out, const std::string &text)
{
    putLittle(out, text.size(), 2);
    out.insert(out.end(), text.begin(), text.end());
}

// Holds a pointer to the caller's bytes without copying them, so they must outlive the reader.
// Every read comes down to take, which alone moves pos_ and alone checks the end.
class Reader {
public:
    Reader(const unsigned char *data, std::size_t size) : data_(data), size_(size) {}

    // Cannot wrap below zero, since take keeps pos_ at or under size_.
    std::size_t left() const { return size_ - pos_; }
    const unsigned char *take(std::size_t n)
    {
        // Comparing with what is left, not adding n to pos_, keeps a huge n from overflowing the
        // sum.
        if (left() < n)
            throw Bad{"the message ends early"};
        pos_ += n;
        return data_ + pos_ - n;
    }
    // The lowest byte comes first whatever the machine's own order: bytes 34 12 (hex) give 0x1234.
    // A value has room for at most 8 bytes.
    std::uint64_t little(int bytes)
    {
        const unsigned char *p = take(bytes);
        std::uint64_t value = 0;
        // Each byte is widened to 64 bits before its shift, because shifting an int by 32 or more
        // is undefined.
        for (int i = 0; i < bytes; ++i)
            value |= std::uint64_t(p[i]) << (8 * i);
        return value;
    }
    unsigned char byte() { return static_cast<unsigned char>(little(1)); }
    float finite(const char *what)
    {
        std::uint32_t bits = static_cast<std::uint32_t>(little(4));
        float value;
        std::memcpy(&value, &bits, sizeof value);
        // NaN makes every ordered comparison false and could slip through a later range check, so
        // it is refused here together with the infinities.
        if (!std::isfinite(value))
            throw Bad{std::string(what) + " is not a finite number"};
        return value;
    }
    // Seven bits a byte, lowest first; a set top bit means another byte follows. AC 02 (hex) gives
    // 0x2c + (2 << 7) = 44 + 256 = 300. Padded forms such as 80 00 for zero are taken too.
    std::uint64_t varint()
    {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            unsigned char b = byte();
            // The tenth byte lands at shift 63, where a single bit is left. Anything above 1 would
            // either lose bits or ask for an eleventh byte.
            if (shift == 63 && b > 1)
                break;
            value |= std::uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80))
                return value;
        }
        throw Bad{"a number longer than 64 bits"};
    }
    // The length is held against most before take runs, so a caller gets at most that many bytes.
    // The bytes themselves are not checked: zero bytes and broken UTF-8 come through, and the
    // callers filter them.
    std::string string(std::size_t most, const char *what)
    {
        std::size_t length = little(2);
        if (length > most)
            throw Bad{std::string(what) + " of " + std::to_string(length) + " bytes"};
        return std::string(reinterpret_cast<const char *>(take(length)), length);
    }
    std::uint64_t tick(const char *what)
    {
        return checkedTick(little(8), what);
    }
    // A tick in input, where most messages go: as few bytes as its size needs.
    std::uint64_t shortTick(const char *what) { return checkedTick(varint(), what); }
    // The limit itself is accepted. Both tick forms and the computed ticks in readInput pass
    // through here, so sums built on a decoded tick start from a bounded number.
    std::uint64_t checkedTick(std::uint64_t value, const char *what)
    {
        if (value > COOP_MAX_TICK)
            throw Bad{std::string(what) + " " + std::to_string(value) + " is past any game"};
        return value;
    }
    // Checks against MAX_PLAYERS only; how many players the current game has is not known to the
    // reader.
    int player(const char *what)
    {
        unsigned char value = byte();
        if (value >= MAX_PLAYERS)
            throw Bad{std::string(what) + " " + std::to_string(value) + " is no player"};
        return value;
    }

private:
    const unsigned char *data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

std::string readVersion(Reader &in)
{
    // Giving the same limit twice cuts nothing off, since printableText never makes text longer: a
    // replaced character or byte becomes a single '?'.
    return printableText(in.string(COOP_MAX_VERSION_BYTES, "a version"), COOP_MAX_VERSION_BYTES);
}

const unsigned char OPTION_INVERT_Y = 1;
// The two model flags share one byte, so each needs a bit of its own. A new flag must also join
// the mask in readSetup, which refuses unknown bits.
const unsigned char MODEL_STATIC = 1;
const unsigned char MODEL_PLACED = 2;

// The field order must match readPlayer's, as nothing in the bytes names a field.
void putPlayer(std::vector<unsigned char> &out, const PlayerSetup &p)
{
    putString(out, p.name);
    putFloat(out, p.sensitivity);
    out.push_back(p.invertY ? OPTION_INVERT_Y : 0);
}

PlayerSetup readPlayer(Reader &in)
{
    PlayerSetup p;
    // The name is made printable here, so what follows sees the cleaned form; a blank name arrives
    // as "player" and is not an error.
    p.name = sanitiseName(in.string(COOP_MAX_NAME_BYTES, "a name"));
    p.sensitivity = in.finite("a sensitivity");
    if (!isLookSensitivity(p.sensitivity))
        throw Bad{"a sensitivity out of range"};
    unsigned char options = in.byte();
    // Any bit but the known one refuses the message: options of 3 leave 3 & ~1 = 2, which is not
    // zero.
    if (options & ~OPTION_INVERT_Y)
        throw Bad{"unknown player options " + std::to_string(options)};
    p.invertY = options & OPTION_INVERT_Y;
    return p;
}

void putPlayers(std::vector<unsigned char> &out, const std::vector<PlayerSetup> &players)
{
    FORTRESS_CHECK(players.size() >= 1 && players.size() <= std::size_t(MAX_PLAYERS));
    out.push_back(static_cast<unsigned char>(players.size()));
    for (const PlayerSetup &p : players)
        putPlayer(out, p);
}

std::vector<PlayerSetup> readPlayers(Reader &in)
{
    unsigned char count = in.byte();
    // At least one player is required, and the count is bounded before the loop starts reading.
    if (count < 1 || count > MAX_PLAYERS)
        throw Bad{"a game of " + std::to_string(count) + " players"};
    std::vector<PlayerSetup> players;
    for (int i = 0; i < count; ++i)
        players.push_back(readPlayer(in));
    return players;
}

void putSetup(std::vector<unsigned char> &out, const Message &m)
{
    const GameSetup &s = m.setup;
    // modelBytes and companions run parallel to the models: entry i of each belongs to model i, so
    // all three must have the same length. The model count must also fit its single byte.
    FORTRESS_CHECK(s.models.size() <= COOP_MAX_MODELS && m.modelBytes.size() == s.models.size() &&
                   m.companions.size() == s.models.size());
    putLittle(out, s.seed, 4);
    putFloat(out, s.sensitivity);
    out.push_back(s.invertY ? OPTION_INVERT_Y : 0);
    out.push_back(static_cast<unsigned char>(s.models.size()));
    for (std::size_t i = 0; i < s.models.size(); ++i) {
        const ModelPlacement &p = s.models[i];
        putString(out, p.path);
        out.push_back((p.isStatic ? MODEL_STATIC : 0) | (p.placed ? MODEL_PLACED : 0));
        // x, y, z, then size and scale: readSetup reads the five floats in this same order.
        for (float f : {p.at[0], p.at[1], p.at[2], p.size, p.scale})
            putFloat(out, f);
        putLittle(out, p.contentHash, 8);
        out.push_back(static_cast<unsigned char>(p.upAxis));
        putLittle(out, m.modelBytes[i], 8);
        FORTRESS_CHECK(m.companions[i].size() <= COOP_MAX_COMPANIONS);
        out.push_back(static_cast<unsigned char>(m.companions[i].size()));
        for (const CompanionFile &c : m.companions[i]) {
            putString(out, c.name);
            putLittle(out, c.bytes, 8);
            putLittle(out, c.hash, 8);
        }
    }
    putPlayers(out, s.players);
}

// Appends to the lists in m, which must therefore be empty on entry; decodeMessage clears the
// message first. The three model lists grow by one entry per model and so keep matching indexes.
void readSetup(Reader &in, Message &m)
{
    GameSetup &s = m.setup;
    s.seed = static_cast<std::uint32_t>(in.little(4));
    s.sensitivity = in.finite("the sensitivity");
    if (!isLookSensitivity(s.sensitivity))
        throw Bad{"a sensitivity out of range"};
    unsigned char options = in.byte();
    if (options & ~OPTION_INVERT_Y)
        throw Bad{"unknown options " + std::to_string(options)};
    s.invertY = options & OPTION_INVERT_Y;
    unsigned char count = in.byte();
    if (count > COOP_MAX_MODELS)
        throw Bad{std::to_string(count) + " models"};
    for (int i = 0; i < count; ++i) {
        ModelPlacement p;
        p.path = in.string(COOP_MAX_FILE_NAME_BYTES, "a model name");
        // The check refuses a name with a folder in it, so the path of a decoded model is a bare
        // file name.
        if (!isPlainFileName(p.path))
            throw Bad{"a model name that is not a plain file name"};
        unsigned char flags = in.byte();
        if (flags & ~(MODEL_STATIC | MODEL_PLACED))
            throw Bad{"unknown model flags " + std::to_string(flags)};
        p.isStatic = flags & MODEL_STATIC;
        p.placed = flags & MODEL_PLACED;
        p.at[0] = in.finite("a model's x");
        p.at[1] = in.finite("a model's y");
        p.at[2] = in.finite("a model's z");
        p.size = in.finite("a model's size");
        p.scale = in.finite("a model's scale");
        // Zero means the value is not given. Both may be zero, or one may hold a usable sizing; a
        // size of 2 with a scale of 3 is refused because only one may be set.
        if ((p.size != 0 && !isModelSizing(p.size)) || (p.scale != 0 && !isModelSizing(p.scale)) ||
            (p.size != 0 && p.scale != 0))
            throw Bad{"a model's size or scale out of range"};
        p.contentHash = in.little(8);
        p.upAxis = static_cast<char>(in.byte());
        if (!isUpAxis(p.upAxis))
            throw Bad{"a model's up axis is not x, y or z"};
        std::uint64_t bytes = in.little(8);
        if (bytes > OUTSIDE_FILE_LIMIT)
            throw Bad{"a model of " + std::to_string(bytes) + " bytes"};
        s.models.push_back(p);
        m.modelBytes.push_back(bytes);
        unsigned char companions = in.byte();
        if (companions > COOP_MAX_COMPANIONS)
            throw Bad{"a model with " + std::to_string(companions) + " files beside it"};
        // The list is added before any companion is read, so a model without companions still has
        // its empty entry and later models keep their index.
        m.companions.emplace_back();
        for (int k = 0; k < companions; ++k) {
            CompanionFile c;
            c.name = in.string(COOP_MAX_FILE_NAME_BYTES, "a file name");
            if (!isCompanionName(c.name))
                throw Bad{"a file beside a model whose name is not a plain, safe file name"};
            c.bytes = in.little(8);
            // Checked for each file by itself; the sum over all files is not limited here.
            if (c.bytes > OUTSIDE_FILE_LIMIT)
                throw Bad{"a file of " + std::to_string(c.bytes) + " bytes"};
            c.hash = in.little(8);
            m.companions.back().push_back(c);
        }
    }
    s.players = readPlayers(in);
}

// An event is its kind byte, then two varints for a turn or one byte for anything else. A tick
// without events is just its count of zero.
void putEvents(std::vector<unsigned char> &out, const TickInput &input)
{
    FORTRESS_CHECK(input.events.size() <= COOP_MAX_TICK_EVENTS);
    putVarint(out, input.events.size());
    for (const InputEvent &e : input.events) {
        out.push_back(static_cast<unsigned char>(e.kind));
        if (e.kind == InputKind::turn) {
            // Zigzag turns 0, -1, 1, -2 into 0, 1, 2, 3, so small turns in either direction stay
            // short.
            putVarint(out, zigzag(e.a));
            putVarint(out, zigzag(e.b));
        } else {
            // Only a is written, in one byte, and readEvents puts 0 back for b; any other b would
            // be lost on the way.
            FORTRESS_CHECK(e.a >= 0 && e.a < 256 && e.b == 0);
            out.push_back(static_cast<unsigned char>(e.a));
        }
    }
}

TickInput readEvents(Reader &in)
{
    std::uint64_t count = in.varint();
    // Must come before the reserve, or a count from the peer could ask for any amount of memory.
    if (count > COOP_MAX_TICK_EVENTS)
        throw Bad{"a tick of " + std::to_string(count) + " input events"};
    TickInput tick;
    tick.events.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        unsigned char kind = in.byte();
        if (kind == static_cast<unsigned char>(InputKind::turn)) {
            // Declarators in one declaration are evaluated left to right, so a is read before b.
            // Two reads as arguments of one function call would have no fixed order.
            std::uint64_t a = in.varint(), b = in.varint();
            // A varint may carry 64 bits while a turn has 32; without this the casts below would
            // silently drop the upper half.
            if (a > 0xffffffffu || b > 0xffffffffu)
                throw Bad{"a turn out of range"};
            tick.events.push_back({InputKind::turn, unzigzag(std::uint32_t(a)),
                                   unzigzag(std::uint32_t(b))});
            continue;
        }
        // Turns are already handled, so what remains must lie between key and release, both
        // included. This is what lets the cast below name a known kind.
        if (kind < static_cast<unsigned char>(InputKind::key) ||
            kind > static_cast<unsigned char>(InputKind::release))
            throw Bad{"unknown input kind " + std::to_string(kind)};
        unsigned char value = in.byte();
        // The comparison binds tighter than the conditional: a key must be one the game uses, and
        // every other kind takes a value from 0 to 2.
        if (kind == static_cast<unsigned char>(InputKind::key) ? !isGameKey(value) : value > 2)
            throw Bad{"an input event no game has"};
        tick.events.push_back({static_cast<InputKind>(kind), value, 0});
    }
    return tick;
}

// Acknowledgements come first, then blocks of input, each list behind a one-byte count of at most
// MAX_PLAYERS. Both counts may be zero.
void readInput(Reader &in, Message &m)
{
    unsigned char acks = in.byte();
    if (acks > MAX_PLAYERS)
        throw Bad{std::to_string(acks) + " acknowledgements"};
    for (int i = 0; i < acks; ++i) {
        InputAck ack;
        ack.player = in.player("an acknowledgement's player");
        ack.next = in.shortTick("an acknowledged tick");
        m.acks.push_back(ack);
    }
    unsigned char blocks = in.byte();
    if (blocks > MAX_PLAYERS)
        throw Bad{std::to_string(blocks) + " blocks of input"};
    // The first tick of the block just read. The first block does not use it, since it carries its
    // tick in full.
    std::uint64_t previous = 0;
    for (int i = 0; i < blocks; ++i) {
        // The player and the count of ticks in one byte; the first tick as the first block's,
        // then as a difference from the block before (blocks mostly begin at the same tick).
        InputBlock block;
        const unsigned char head = in.byte();
        // The top two bits are the player and the low six the tick count less one: 0x84 is player
        // 2 with 4 + 1 = 5 ticks. A block thus has 1 to 64 ticks.
        block.player = head >> 6;
        const std::size_t ticks = std::size_t(head & 0x3f) + 1;
        if (i == 0) {
            block.firstTick = in.shortTick("an input's tick");
        } else {
            // The lowest bit marks a step back: 8 gives +4, and 7 gives -3 - 1 = -4. Working on
            // step >> 1 keeps the value within a signed 64-bit number.
            const std::uint64_t step = in.varint();
            const std::int64_t difference = step & 1 ? -std::int64_t(step >> 1) - 1
                                                     : std::int64_t(step >> 1);
            // Compares the distance less one, which cannot overflow even for the lowest 64-bit
            // number. After a block at tick 10, -10 passes (9 < 10) and leads to tick 0, while -11
            // is refused (10 >= 10).
            if (difference < 0 && std::uint64_t(-(difference + 1)) >= previous)
                throw Bad{"an input's tick before the game"};
            // A negative difference turns into a huge unsigned number, and the sum wraps round to
            // the right smaller tick. A positive one cannot wrap, since previous is at most
            // COOP_MAX_TICK.
            block.firstTick = in.checkedTick(previous + std::uint64_t(difference),
                                             "an input's tick");
        }
        previous = block.firstTick;
        // Each tick takes at least the byte of its event count, so a block claiming more ticks
        // than were sent runs into the reader's end check.
        for (std::size_t t = 0; t < ticks; ++t)
            block.ticks.push_back(readEvents(in));
        m.blocks.push_back(std::move(block));
    }
}

} // namespace

// Writes the kind byte and then that kind's fields in the order decodeMessage reads them. A change
// to either switch needs the same change in the other, and a new COOP_PROTOCOL.
std::vector<unsigned char> encodeMessage(const Message &m)
{
    std::vector<unsigned char> out;
    out.push_back(static_cast<unsigned char>(m.kind));
    switch (m.kind) {
    case MessageKind::hello:
        // The array has no terminating zero, so exactly its eight characters are sent.
        out.insert(out.end(), COOP_MAGIC, COOP_MAGIC + sizeof COOP_MAGIC);
        putLittle(out, m.protocol, 2);
        putString(out, m.version);
        putPlayer(out, m.player);
        break;
    case MessageKind::refusal:
        out.push_back(static_cast<unsigned char>(m.reason));
        putString(out, m.version);
        break;
    case MessageKind::welcome:
        putSetup(out, m);
        break;
    case MessageKind::players:
        putPlayers(out, m.setup.players);
        break;
    case MessageKind::modelRequest:
        putLittle(out, m.file, 2);
        putLittle(out, m.offset, 8);
        putLittle(out, m.length, 4);
        break;
    case MessageKind::modelChunk:
        FORTRESS_CHECK(m.bytes.size() <= COOP_CHUNK_BYTES);
        // File, offset and length are laid out as in a modelRequest, which lets the decoder read
        // both kinds in one case.
        putLittle(out, m.file, 2);
        putLittle(out, m.offset, 8);
        putLittle(out, m.bytes.size(), 4);
        out.insert(out.end(), m.bytes.begin(), m.bytes.end());
        break;
    case MessageKind::start:
        putPlayers(out, m.setup.players);
        out.push_back(static_cast<unsigned char>(m.you));
        out.push_back(static_cast<unsigned char>(m.inputDelay));
        break;
    case MessageKind::input:
        FORTRESS_CHECK(m.acks.size() <= std::size_t(MAX_PLAYERS) &&
                       m.blocks.size() <= std::size_t(MAX_PLAYERS));
        out.push_back(static_cast<unsigned char>(m.acks.size()));
        for (const InputAck &a : m.acks) {
            out.push_back(static_cast<unsigned char>(a.player));
            putVarint(out, a.next);
        }
        out.push_back(static_cast<unsigned char>(m.blocks.size()));
        for (std::size_t i = 0; i < m.blocks.size(); ++i) {
            const InputBlock &b = m.blocks[i];
            // The count less one has six bits, so an empty block cannot be written and 64 ticks is
            // the most that fits.
            FORTRESS_CHECK(!b.ticks.empty() && b.ticks.size() <= COOP_MAX_PACKET_TICKS &&
                           b.player >= 0 && b.player < MAX_PLAYERS);
            // Player 1 with 3 ticks gives 64 | 2 = 66.
            out.push_back(static_cast<unsigned char>(b.player << 6 | (b.ticks.size() - 1)));
            if (i == 0) {
                putVarint(out, b.firstTick);
            } else {
                const std::uint64_t before = m.blocks[i - 1].firstTick;
                // After a block at tick 100, one at 103 is written as 3 << 1 = 6 and one at 97 as
                // (2 << 1) | 1 = 5. Taking one off the backward distance leaves zero with a single
                // form.
                putVarint(out, b.firstTick >= before ? (b.firstTick - before) << 1
                                                     : ((before - b.firstTick - 1) << 1) | 1);
            }
            for (const TickInput &t : b.ticks)
                putEvents(out, t);
        }
        break;
    case MessageKind::leaveAt:
        out.push_back(static_cast<unsigned char>(m.leaver));
        putLittle(out, m.tick, 8);
        break;
    case MessageKind::endAt:
    case MessageKind::outOfStep:
        putLittle(out, m.tick, 8);
        break;
    case MessageKind::hash:
        putLittle(out, m.tick, 8);
        putLittle(out, m.stateHash, 8);
        break;
    case MessageKind::ready:
        break;
    }
    return out;
}

bool decodeMessage(const unsigned char *data, std::size_t size, Message &out, std::string &why)
{
    // Clears whatever the caller passed in, since the readers below append to its lists.
    out = Message();
    Reader in(data, size);
    try {
        unsigned char kind = in.byte();
        // Relies on the kinds being numbered without gaps from hello to ready. A kind added after
        // ready needs this upper bound moved.
        if (kind < static_cast<unsigned char>(MessageKind::hello) ||
            kind > static_cast<unsigned char>(MessageKind::ready))
            throw Bad{"unknown message kind " + std::to_string(kind)};
        out.kind = static_cast<MessageKind>(kind);
        switch (out.kind) {
        case MessageKind::hello:
            if (std::memcmp(in.take(sizeof COOP_MAGIC), COOP_MAGIC, sizeof COOP_MAGIC) != 0)
                throw Bad{"not a Fortress hello"};
            out.protocol = static_cast<std::uint16_t>(in.little(2));
            out.version = readVersion(in);
            // Protocol and version must stay at the same place in every protocol for this to work.
            // Returning here also skips the check for leftover bytes, and player keeps its
            // defaults.
            if (out.protocol != COOP_PROTOCOL)
                return true; // the rest is another protocol's
            out.player = readPlayer(in);
            break;
        case MessageKind::refusal: {
            unsigned char reason = in.byte();
            if (reason < 1 || reason > static_cast<unsigned char>(RefusalReason::busy))
                throw Bad{"unknown refusal " + std::to_string(reason)};
            out.reason = static_cast<RefusalReason>(reason);
            out.version = readVersion(in);
            break;
        }
        case MessageKind::welcome:
            readSetup(in, out);
            break;
        case MessageKind::players:
            out.setup.players = readPlayers(in);
            break;
        case MessageKind::modelRequest:
        case MessageKind::modelChunk: {
            out.file = static_cast<int>(in.little(2));
            // The limit is 64 * (1 + 32) = 2112, so file numbers run from 0 to 2111. Whether this
            // game has such a file is not known here.
            if (out.file >= int(COOP_MAX_FILES))
                throw Bad{"file " + std::to_string(out.file) + " is past any setup"};
            out.offset = in.little(8);
            std::uint64_t length = in.little(4);
            // Applies to requests as well as chunks, so nobody can ask for more than one chunk may
            // carry.
            if (length > COOP_CHUNK_BYTES)
                throw Bad{"a chunk of " + std::to_string(length) + " bytes"};
            if (out.offset > OUTSIDE_FILE_LIMIT)
                throw Bad{"a chunk at byte " + std::to_string(out.offset)};
            if (out.kind == MessageKind::modelRequest)
                out.length = static_cast<std::uint32_t>(length);
            else
                out.bytes.assign(reinterpret_cast<const char *>(in.take(length)), length);
            break;
        }
        case MessageKind::start:
            out.setup.players = readPlayers(in);
            out.you = in.byte();
            // The players must be read first, as the number is held against how many of them this
            // game has.
            if (out.you >= int(out.setup.players.size()))
                throw Bad{"player number " + std::to_string(out.you) + " is no player"};
            out.inputDelay = in.byte();
            if (out.inputDelay < COOP_MIN_DELAY || out.inputDelay > COOP_MAX_DELAY)
                throw Bad{"an input delay of " + std::to_string(out.inputDelay) + " ticks"};
            break;
        case MessageKind::input:
            readInput(in, out);
            break;
        case MessageKind::leaveAt:
            out.leaver = in.player("the leaving player");
            out.tick = in.tick("the leaving tick");
            break;
        case MessageKind::endAt:
        case MessageKind::outOfStep:
            out.tick = in.tick("the tick");
            break;
        case MessageKind::hash:
            out.tick = in.tick("the hashed tick");
            out.stateHash = in.little(8);
            break;
        case MessageKind::ready:
            break;
        }
        // A message must use up its bytes exactly; anything left over means the two sides disagree
        // on the layout.
        if (in.left())
            throw Bad{std::to_string(in.left()) + " bytes after the message"};
    } catch (const Bad &bad) {
        why = bad.why;
        // A failure halfway leaves some fields filled, so the caller gets a default message and
        // not a partly read one.
        out = Message();
        return false;
    }
    return true;
}

std::string printableText(const std::string &text, std::size_t most)
{
    std::string out;
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        // One character: its bytes, or '?' for a control or a byte that starts none.
        std::size_t length = s[i] < 0x80 ? 1 : s[i] >= 0xc2 && s[i] < 0xe0 ? 2
                           : s[i] >= 0xe0 && s[i] < 0xf0 ? 3 : s[i] >= 0xf0 && s[i] < 0xf5 ? 4 : 0;
        // Starts with the lead byte's own bits; each continuation byte then adds six. E2 82 AC
        // gives 2, then 0x82, then 0x20AC, the euro sign.
        std::uint32_t code = length == 1 ? s[i] : length == 2 ? s[i] & 0x1f
                           : length == 3 ? s[i] & 0x0f : s[i] & 0x07;
        // The length test keeps the loop below from reading past the end when the text stops in
        // the middle of a character.
        bool valid = length != 0 && i + length <= n;
        for (std::size_t k = 1; valid && k < length; ++k) {
            valid = (s[i + k] & 0xc0) == 0x80;
            code = (code << 6) | (s[i + k] & 0x3f);
        }
        // Overlong forms, surrogates and code points past Unicode are not UTF-8.
        if (valid && ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
                      (code >= 0xd800 && code < 0xe000) || code > 0x10ffff))
            valid = false;
        // C0, DEL and C1 controls, and the marks that turn text's direction or break its line.
        const bool control = code < 0x20 || (code >= 0x7f && code < 0xa0) ||
                             code == 0x200e || code == 0x200f ||
                             (code >= 0x2028 && code <= 0x202e) ||
                             (code >= 0x2066 && code <= 0x2069);
        const std::string piece = valid && !control ? text.substr(i, length) : "?";
        // Stops before a piece that does not fit whole, so no character is split: "a" and a
        // three-byte character with most at 3 gives "a".
        if (out.size() + piece.size() > most)
            break;
        out += piece;
        // A bad byte is skipped alone, so a good character right after it survives; E2 followed by
        // "A" gives "?A". A valid control character is skipped whole and leaves one '?'.
        i += valid ? length : 1;
    }
    return out;
}

std::string sanitiseName(const std::string &name)
{
    const std::string out = printableText(name, COOP_MAX_NAME_BYTES);
    // Also true for empty text. Only plain spaces count as blank, and spaces around a real name
    // are kept.
    if (out.find_first_not_of(' ') == std::string::npos)
        return "player";
    return out;
}

std::string uniqueName(const std::string &name, const std::vector<std::string> &taken)
{
    auto isTaken = [&](const std::string &candidate) {
        return std::find(taken.begin(), taken.end(), candidate) != taken.end();
    };
    if (!isTaken(name))
        return name;
    // Ends because taken is finite and each n gives a different candidate.
    for (int n = 2;; ++n) {
        const std::string suffix = " " + std::to_string(n);
        std::string base = name;
        // Starts from the full name for each n and cuts only as far as the suffix needs: 32 plain
        // letters lose two for " 2" and three for " 10".
        while (!base.empty() && base.size() + suffix.size() > COOP_MAX_NAME_BYTES) {
            // A whole character: its continuation bytes, then its first.
            unsigned char last;
            // Pops continuation bytes until a byte that is not one has gone too, so what stays
            // ends at a whole character.
            do {
                last = static_cast<unsigned char>(base.back());
                base.pop_back();
            } while (!base.empty() && (last & 0xc0) == 0x80);
        }
        if (!isTaken(base + suffix))
            return base + suffix;
    }
}

bool isCompanionName(const std::string &name)
{
    // The plain-name check runs first and refuses an empty name, so name[0] is a real character.
    if (!isPlainFileName(name) || name[0] == '.')
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '+' &&
            c != '-')
            return false;
    return true;
}

bool isPlainFileName(const std::string &name)
{
    // A string read from a message can hold a zero byte, at which C file functions would stop and
    // see a shorter name.
    return !name.empty() && name.size() <= COOP_MAX_FILE_NAME_BYTES && name != "." &&
           name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The recording file: a little-endian header closed by a check of its bytes, then one small
// record per tick (or per run of empty ticks), then an end mark with the tick count. Written byte
// by byte, never as structs.
#include "game/recording.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "common/bytes.h"
#include "common/check.h"
#include "common/outside_file.h"

namespace {

const unsigned char MAGIC[8] = {'F', 'O', 'R', 'T', 'R', 'P', 'L', 'Y'};
const std::size_t MAGIC_SIZE = sizeof MAGIC;
// Record tags.
const unsigned char TAG_EMPTY = 0;     ///< one tick without input
const unsigned char TAG_EMPTY_RUN = 1; ///< varint n: n ticks without input
const unsigned char TAG_EVENTS = 2;    ///< varint n, then n events
const unsigned char TAG_END = 3;       ///< varint: the ticks before it
// Header option bits.
const unsigned char OPTION_INVERT_Y = 1;
const unsigned char OPTION_CLASSIC = 2;
const unsigned char MODEL_STATIC = 1;
const unsigned char MODEL_PLACED = 2;
const std::size_t MIN_EVENT_BYTES = 2; ///< kind and one byte
const double EMPTY_RUN_SECONDS = 0.5;  ///< longest an empty tick waits to be written
// Kept free below the largest size: a last run of empty ticks (tag and count) and the end mark
// (tag and the longest count), so that a recording can always be closed.
const std::size_t END_MARK_ROOM = 2 + 1 + 10;
const std::uint16_t FIRST_CHECKED_VERSION = 2; ///< the first format whose header has its check
const std::uint16_t FIRST_UP_AXIS_VERSION = 3;  ///< the first format that keeps each model's up axis
const std::uint16_t FIRST_PLAYERS_VERSION = 4;  ///< the first format of games played together

// CRC-32 (the one of zlib and PNG) of a header: unlike a plain hash it can tell which byte a
// single damaged byte is (see damagedByte).
struct Crc32 {
    std::uint32_t table[256];
    unsigned char byTopByte[256]; ///< the entry of table whose top byte is the index

    Crc32()
    {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
            byTopByte[c >> 24] = static_cast<unsigned char>(n);
        }
    }
    std::uint32_t of(const unsigned char *data, std::size_t size) const
    {
        std::uint32_t c = 0xffffffffu;
        for (std::size_t i = 0; i < size; ++i)
            c = table[(c ^ data[i]) & 0xff] ^ (c >> 8);
        return c ^ 0xffffffffu;
    }
    // The checked bytes are data[0, size) and the check the four bytes after them. When exactly
    // one of these bytes differs from what was checked, its place; otherwise none.
    std::optional<std::size_t> damagedByte(const unsigned char *data, std::size_t size,
                                           std::uint32_t kept) const
    {
        // The CRC is linear: the difference between the check kept and the check of the bytes
        // read is the CRC (without its start and end constants) of the damage alone.
        const std::uint32_t difference = kept ^ of(data, size);
        for (int k = 0; k < 4; ++k)
            if ((difference & ~(0xffu << (8 * k))) == 0)
                return size + k; // the check itself
        // Damage v at byte i gives table[v] carried through the size - 1 - i bytes after it.
        // Going back one byte at a time undoes that carrying: the top byte of each table entry
        // is unique, so each step back has one answer.
        std::uint32_t d = difference;
        for (std::size_t after = 0; after < size; ++after) {
            const unsigned char v = byTopByte[d >> 24];
            if (table[v] == d)
                return size - 1 - after;
            d = ((d ^ table[v]) << 8) | v;
        }
        return std::nullopt;
    }
};

const Crc32 &crc32()
{
    static const Crc32 crc;
    return crc;
}

std::string quoted(const std::string &name) { return "'" + name + "'"; }

bool isControlByte(unsigned char byte) { return byte < 32 || byte == 127; }

std::string numberText(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return text;
}

// Why a recorded model's size and scale cannot be played (0 is one not given), or empty.
std::string sizingFault(float size, float scale)
{
    if (size != 0 && !isModelSizing(size))
        return "size is " + numberText(size) + ", not a number greater than 0";
    if (scale != 0 && !isModelSizing(scale))
        return "scale is " + numberText(scale) + ", not a number greater than 0";
    if (size != 0 && scale != 0)
        return "size and scale are both given";
    return {};
}

std::string sensitivityFault(float sensitivity)
{
    if (!std::isfinite(sensitivity))
        return "the sensitivity is not a finite number";
    if (!isLookSensitivity(sensitivity))
        return "the sensitivity is " + numberText(sensitivity) + ", not " +
               LOOK_SENSITIVITY_RULE;
    return {};
}

// Why the header's players cannot be kept, or empty.
std::string playersFault(const RecordingHeader &h)
{
    const std::size_t count = h.players.size();
    if (count == 1 || count > std::size_t(MAX_PLAYERS))
        return "a game of " + std::to_string(count) + " players";
    if (h.localPlayer < 0 || h.localPlayer >= int(count == 0 ? 1 : count))
        return "the recording machine's player " + std::to_string(h.localPlayer) +
               " is not in the game";
    for (std::size_t i = 0; i < count; ++i) {
        const PlayerSetup &p = h.players[i];
        if (!isRecordableName(p.name))
            return "player " + std::to_string(i + 1) + "'s name cannot be kept";
        const std::string sensitivity = sensitivityFault(p.sensitivity);
        if (!sensitivity.empty())
            return "player " + std::to_string(i + 1) + ": " + sensitivity;
    }
    return {};
}

bool encodeHeader(const RecordingHeader &h, std::vector<unsigned char> &out, std::string &why)
{
    why = sensitivityFault(h.sensitivity);
    if (why.empty())
        why = playersFault(h);
    if (!why.empty())
        return false;
    if (h.models.size() > RECORDING_MAX_MODELS)
        return why = "more than " + std::to_string(RECORDING_MAX_MODELS) + " models", false;
    const std::uint16_t version = h.players.empty() ? RECORDING_SINGLE_VERSION : RECORDING_VERSION;
    out.assign(MAGIC, MAGIC + MAGIC_SIZE);
    putLittle(out, version, 2);
    putLittle(out, h.seed, 4);
    putFloat(out, h.sensitivity);
    out.push_back((h.invertY ? OPTION_INVERT_Y : 0) | (h.classic ? OPTION_CLASSIC : 0));
    putLittle(out, h.models.size(), 4);
    for (const ModelPlacement &m : h.models) {
        if (m.path.size() > RECORDING_MAX_PATH || m.path.find('\0') != std::string::npos)
            return why = "the model path '" + m.path.substr(0, 64) + "' cannot be kept", false;
        for (float f : {m.at[0], m.at[1], m.at[2], m.size, m.scale})
            if (!std::isfinite(f))
                return why = "model '" + m.path + "' has a number that is not finite", false;
        const std::string sizing = sizingFault(m.size, m.scale);
        if (!sizing.empty())
            return why = "model '" + m.path + "': its " + sizing, false;
        if (!isUpAxis(m.upAxis))
            return why = "model '" + m.path + "' has no up axis x, y or z", false;
        putLittle(out, m.path.size(), 4);
        out.insert(out.end(), m.path.begin(), m.path.end());
        out.push_back((m.isStatic ? MODEL_STATIC : 0) | (m.placed ? MODEL_PLACED : 0));
        for (float f : {m.at[0], m.at[1], m.at[2], m.size, m.scale})
            putFloat(out, f);
        putLittle(out, m.contentHash, 8);
        out.push_back(static_cast<unsigned char>(m.upAxis));
    }
    if (version >= FIRST_PLAYERS_VERSION) {
        out.push_back(static_cast<unsigned char>(h.players.size()));
        out.push_back(static_cast<unsigned char>(h.localPlayer));
        for (const PlayerSetup &p : h.players) {
            out.push_back(static_cast<unsigned char>(p.name.size()));
            out.insert(out.end(), p.name.begin(), p.name.end());
            putFloat(out, p.sensitivity);
            out.push_back(p.invertY ? OPTION_INVERT_Y : 0);
        }
    }
    putLittle(out, crc32().of(out.data(), out.size()), 4);
    return true;
}

// leaveAllowed: a game played together, where an input may end with its player leaving.
bool encodeEvents(const TickInput &input, std::vector<unsigned char> &out, std::string &why,
                  bool leaveAllowed)
{
    if (input.events.size() > RECORDING_MAX_TICK_EVENTS)
        return why = std::to_string(input.events.size()) + " events in one tick", false;
    out.push_back(TAG_EVENTS);
    putVarint(out, input.events.size());
    for (const InputEvent &e : input.events) {
        bool turn = e.kind == InputKind::turn;
        bool key = e.kind == InputKind::key && e.a >= 0 && e.a < 256 && isGameKey(e.a);
        bool button = (e.kind == InputKind::press || e.kind == InputKind::release) &&
                      e.a >= 0 && e.a <= 2;
        bool leave = e.kind == InputKind::leave && e.a == 0 && leaveAllowed &&
                     &e == &input.events.back();
        if (!turn && (e.b || !(key || button || leave)))
            return why = "an input event (kind " + std::to_string(int(e.kind)) + ", " +
                         std::to_string(e.a) + ", " + std::to_string(e.b) +
                         ") that a game cannot have",
                   false;
        out.push_back(static_cast<unsigned char>(e.kind));
        if (turn) {
            putVarint(out, zigzag(e.a));
            putVarint(out, zigzag(e.b));
        } else {
            out.push_back(static_cast<unsigned char>(e.a));
        }
    }
    return true;
}

// The parser's two ways out: the bytes ran out, or they say something no writer writes.
struct Ended {};
struct Damaged {
    std::size_t at;
    std::string what;
};

class Reader {
public:
    Reader(const unsigned char *data, std::size_t size) : data_(data), size_(size) {}

    std::size_t offset() const { return pos_; }
    std::size_t left() const { return size_ - pos_; }

    const unsigned char *take(std::size_t n)
    {
        if (left() < n)
            throw Ended();
        pos_ += n;
        return data_ + pos_ - n;
    }
    std::uint64_t little(int bytes)
    {
        const unsigned char *p = take(bytes);
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= std::uint64_t(p[i]) << (8 * i);
        return value;
    }
    unsigned char byte() { return static_cast<unsigned char>(little(1)); }
    float number()
    {
        std::uint32_t bits = static_cast<std::uint32_t>(little(4));
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    float finite(const std::string &what)
    {
        std::size_t at = pos_;
        float value = number();
        if (!std::isfinite(value))
            fault(at, what + " is not a finite number");
        return value;
    }
    const unsigned char *data() const { return data_; }

    // A value no writer writes, where reading can go on: the header's check, when it has one,
    // first tells whether the header is damaged at some other byte.
    void fault(std::size_t at, const std::string &what)
    {
        if (!fault_)
            fault_ = Damaged{at, what};
    }
    void throwFault()
    {
        if (fault_)
            throw *fault_;
    }
    std::uint64_t varint()
    {
        std::size_t at = pos_;
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            unsigned char b = byte();
            if (shift == 63 && b > 1)
                break;
            value |= std::uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80))
                return value;
        }
        throw Damaged{at, "a number longer than 64 bits"};
    }

private:
    const unsigned char *data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    std::optional<Damaged> fault_;
};

// The players of a game played together, after the models.
void readPlayers(Reader &in, RecordingHeader &h)
{
    const std::size_t countAt = in.offset();
    const unsigned count = in.byte();
    if (count < 2 || count > unsigned(MAX_PLAYERS))
        throw Damaged{countAt, "a game of " + std::to_string(count) + " players"};
    h.localPlayer = in.byte();
    if (h.localPlayer >= int(count))
        in.fault(countAt + 1, "the recording machine's player " + std::to_string(h.localPlayer) +
                                  " is not in the game");
    for (unsigned i = 0; i < count; ++i) {
        PlayerSetup p;
        const std::string which = "player " + std::to_string(i + 1) + "'s ";
        const std::size_t length = in.byte();
        if (length > RECORDING_MAX_NAME)
            throw Damaged{in.offset() - 1, which + "name is " + std::to_string(length) + " bytes long"};
        p.name.assign(reinterpret_cast<const char *>(in.take(length)), length);
        for (std::size_t k = 0; k < length; ++k)
            if (isControlByte(static_cast<unsigned char>(p.name[k])))
                in.fault(in.offset() - length + k, which + "name holds a control character");
        const std::size_t at = in.offset();
        p.sensitivity = in.number();
        const std::string sensitivity = sensitivityFault(p.sensitivity);
        if (!sensitivity.empty())
            in.fault(at, which + sensitivity.substr(4)); // "the sensitivity is" as theirs
        const unsigned char options = in.byte();
        if (options & ~OPTION_INVERT_Y)
            in.fault(in.offset() - 1, which + "options are unknown: " + std::to_string(options));
        p.invertY = options & OPTION_INVERT_Y;
        h.players.push_back(std::move(p));
    }
}

// Everything after the format number, and the check at the header's end.
void readHeader(Reader &in, RecordingHeader &h, std::uint64_t version)
{
    h.seed = static_cast<std::uint32_t>(in.little(4));
    std::size_t at = in.offset();
    h.sensitivity = in.number();
    const std::string sensitivity = sensitivityFault(h.sensitivity);
    if (!sensitivity.empty())
        in.fault(at, sensitivity);
    unsigned char options = in.byte();
    if (options & ~(OPTION_INVERT_Y | OPTION_CLASSIC))
        in.fault(in.offset() - 1, "unknown options " + std::to_string(options));
    h.invertY = options & OPTION_INVERT_Y;
    h.classic = options & OPTION_CLASSIC;
    std::uint64_t count = in.little(4);
    if (count > RECORDING_MAX_MODELS)
        throw Damaged{in.offset() - 4, "a count of " + std::to_string(count) + " models"};
    const std::size_t minModelBytes = 4 + 1 + 5 * 4 + 8 + (version >= FIRST_UP_AXIS_VERSION);
    h.models.reserve(std::min<std::size_t>(count, in.left() / minModelBytes));
    for (std::uint64_t i = 0; i < count; ++i) {
        ModelPlacement m;
        std::string which = "model " + std::to_string(i + 1) + "'s ";
        std::uint64_t length = in.little(4);
        if (length > RECORDING_MAX_PATH)
            throw Damaged{in.offset() - 4,
                          which + "path is " + std::to_string(length) + " bytes long"};
        m.path.assign(reinterpret_cast<const char *>(in.take(length)), length);
        if (m.path.find('\0') != std::string::npos)
            in.fault(in.offset() - length + m.path.find('\0'), which + "path holds a zero byte");
        unsigned char flags = in.byte();
        if (flags & ~(MODEL_STATIC | MODEL_PLACED))
            in.fault(in.offset() - 1, which + "flags are unknown: " + std::to_string(flags));
        m.isStatic = flags & MODEL_STATIC;
        m.placed = flags & MODEL_PLACED;
        m.at[0] = in.finite(which + "x");
        m.at[1] = in.finite(which + "y");
        m.at[2] = in.finite(which + "z");
        const std::size_t sizeAt = in.offset();
        m.size = in.finite(which + "size");
        m.scale = in.finite(which + "scale");
        const std::string sizing = sizingFault(m.size, m.scale);
        if (!sizing.empty())
            in.fault(m.size != 0 && !isModelSizing(m.size) ? sizeAt : sizeAt + 4, which + sizing);
        m.contentHash = in.little(8);
        if (version >= FIRST_UP_AXIS_VERSION) {
            const unsigned char axis = in.byte();
            if (!isUpAxis(static_cast<char>(axis))) {
                char shown[8];
                std::snprintf(shown, sizeof shown, axis > 32 && axis < 127 ? "'%c'" : "0x%02x",
                              axis);
                in.fault(in.offset() - 1,
                         which + "up axis is " + shown + ", not x, y or z");
            }
            m.upAxis = static_cast<char>(axis);
        }
        h.models.push_back(std::move(m));
    }
    if (version >= FIRST_PLAYERS_VERSION)
        readPlayers(in, h);
    if (version >= FIRST_CHECKED_VERSION) {
        const std::size_t checked = in.offset();
        const std::uint32_t kept = static_cast<std::uint32_t>(in.little(4));
        if (kept != crc32().of(in.data(), checked)) {
            const std::optional<std::size_t> byte = crc32().damagedByte(in.data(), checked, kept);
            if (byte)
                throw Damaged{*byte, "the header does not match its check"};
            throw Damaged{checked, "the header's check here does not match its bytes 0 to " +
                                       std::to_string(checked - 1)};
        }
    }
    in.throwFault();
}

InputEvent readEvent(Reader &in, std::uint64_t version)
{
    std::size_t at = in.offset();
    unsigned char kind = in.byte();
    if (kind == static_cast<unsigned char>(InputKind::turn)) {
        std::uint64_t value[2];
        for (std::uint64_t &v : value) {
            std::size_t valueAt = in.offset();
            if ((v = in.varint()) > 0xffffffffu)
                throw Damaged{valueAt, "a turn out of range"};
        }
        return {InputKind::turn, unzigzag(std::uint32_t(value[0])),
                unzigzag(std::uint32_t(value[1]))};
    }
    const unsigned char lastKind = static_cast<unsigned char>(
        version >= FIRST_PLAYERS_VERSION ? InputKind::leave : InputKind::release);
    if (kind < static_cast<unsigned char>(InputKind::key) || kind > lastKind)
        throw Damaged{at, "unknown input kind " + std::to_string(kind)};
    unsigned char value = in.byte();
    if (kind == static_cast<unsigned char>(InputKind::leave)) {
        if (value != 0)
            throw Damaged{at + 1, "a leave with the value " + std::to_string(value)};
        return {InputKind::leave, 0, 0};
    }
    if (kind == static_cast<unsigned char>(InputKind::key) && !isGameKey(value)) {
        char shown[8];
        std::snprintf(shown, sizeof shown, value > 32 && value < 127 ? "'%c'" : "0x%02x", value);
        throw Damaged{at + 1, std::string("key ") + shown + " is not a game key"};
    }
    if (kind != static_cast<unsigned char>(InputKind::key) && value > 2)
        throw Damaged{at + 1, "no mouse button " + std::to_string(value)};
    return {static_cast<InputKind>(kind), value, 0};
}

// Ends with Ended where the file does: a record cut short is left out.
void readTicks(Reader &in, Recording &r, std::uint64_t version)
{
    TickInput tick;
    // A game played together: the inputs go round the players, and one who left has none.
    const std::size_t players = r.playersPerTick();
    std::vector<bool> left(players, false);
    while (in.left()) {
        std::size_t at = in.offset();
        unsigned char tag = in.byte();
        if (tag == TAG_EMPTY) {
            r.ticks.addEmpty(1);
            continue;
        }
        if (tag > TAG_END) {
            char what[32];
            std::snprintf(what, sizeof what, "unknown record 0x%02x", tag);
            throw Damaged{at, what};
        }
        std::uint64_t count = in.varint();
        if (tag == TAG_EMPTY_RUN) {
            if (count == 0 || count > RECORDING_MAX_EMPTY_RUN)
                throw Damaged{at, "a run of " + std::to_string(count) + " empty ticks"};
            r.ticks.addEmpty(count);
        } else if (tag == TAG_EVENTS) {
            if (count == 0 || count > RECORDING_MAX_TICK_EVENTS)
                throw Damaged{at, "a tick of " + std::to_string(count) + " events"};
            const std::size_t player = std::size_t(r.ticks.size() % players);
            if (left[player])
                throw Damaged{at, "player " + std::to_string(player + 1) +
                                      "'s input after they left"};
            tick.events.clear();
            tick.events.reserve(std::min<std::size_t>(count, in.left() / MIN_EVENT_BYTES));
            for (std::uint64_t i = 0; i < count; ++i) {
                const std::size_t eventAt = in.offset();
                tick.events.push_back(readEvent(in, version));
                if (tick.events.back().kind == InputKind::leave && i + 1 < count)
                    throw Damaged{eventAt, "a leave before the end of its input"};
            }
            left[player] = tick.events.back().kind == InputKind::leave;
            r.ticks.push_back(tick);
        } else {
            if (count != r.ticks.size())
                throw Damaged{at, "the end mark counts " + std::to_string(count) + " ticks, but " +
                                      std::to_string(r.ticks.size()) + " came before it"};
            if (count % players != 0)
                throw Damaged{at, "the end mark counts " + std::to_string(count) +
                                      " inputs, not whole ticks of " + std::to_string(players) +
                                      " players"};
            if (in.left())
                throw Damaged{in.offset(), "bytes after the end mark"};
            r.complete = true;
        }
    }
}

// One line on the first fault, or none.
RecordingError parse(const unsigned char *data, std::size_t size, Recording &r,
                     const std::string &subject, std::string &error)
{
    if (size == 0)
        return error = subject + " is empty, not a Fortress recording", RecordingError::badMagic;
    if (std::memcmp(data, MAGIC, std::min(size, MAGIC_SIZE)) != 0)
        return error = subject + " is not a Fortress recording", RecordingError::badMagic;
    Reader in(data, size);
    std::uint64_t version = 0;
    try {
        try {
            in.take(std::min(size, MAGIC_SIZE));
            version = in.little(2);
            if (version > RECORDING_VERSION)
                return error = subject + " was written by a newer Fortress (format " +
                               std::to_string(version) + "; this one reads format " +
                               std::to_string(RECORDING_VERSION) + ")",
                       RecordingError::newerVersion;
            if (version == 0)
                throw Damaged{MAGIC_SIZE, "unknown format 0"};
            readHeader(in, r.header, version);
        } catch (const Ended &) {
            in.throwFault(); // a fault before the cut says more
            error = subject + " ends inside its header, at byte " + std::to_string(size);
            return RecordingError::malformed;
        }
        try {
            readTicks(in, r, version);
        } catch (const Ended &) {
        }
        // A game played together that was cut inside a tick replays its whole ticks.
        r.ticks.keepFirst(r.gameTicks() * r.playersPerTick());
    } catch (const Damaged &d) {
        error = subject + " is damaged at byte " + std::to_string(d.at) + ": " + d.what;
        return RecordingError::malformed;
    }
    return RecordingError::none;
}

double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The whole file, or false with the reason: only a regular file, never more than the limit.
bool readFile(const std::string &path, std::string &bytes, std::string &error,
              std::uint64_t limit = OUTSIDE_FILE_LIMIT)
{
    std::string why;
    if (!readOutsideFile(path, bytes, why, limit))
        return error = "cannot read " + quoted(path) + ": " + why, false;
    return true;
}

} // namespace

bool isLookSensitivity(float degreesPerPixel)
{
    return degreesPerPixel > 0 && degreesPerPixel <= LOOK_SENSITIVITY_MAX;
}

bool isModelSizing(float value)
{
    return std::isfinite(value) && value > 0;
}

bool isRecordableName(const std::string &name)
{
    return name.size() <= RECORDING_MAX_NAME &&
           std::none_of(name.begin(), name.end(),
                        [](char c) { return isControlByte(static_cast<unsigned char>(c)); });
}

RecordedTicks::const_iterator::const_iterator(const RecordedTicks *ticks, std::size_t entry,
                                              std::uint64_t empty)
    : ticks_(ticks), entry_(entry), empty_(empty)
{
    load();
}

void RecordedTicks::const_iterator::load()
{
    current_.events.clear();
    if (entry_ >= ticks_->entries_.size() || empty_ < ticks_->entries_[entry_].emptyBefore)
        return;
    const std::uint64_t first = entry_ == 0 ? 0 : ticks_->entries_[entry_ - 1].eventsEnd;
    const std::uint64_t end = ticks_->entries_[entry_].eventsEnd;
    current_.events.assign(ticks_->events_.begin() + first, ticks_->events_.begin() + end);
}

RecordedTicks::const_iterator &RecordedTicks::const_iterator::operator++()
{
    if (entry_ < ticks_->entries_.size() && empty_ == ticks_->entries_[entry_].emptyBefore) {
        ++entry_;
        empty_ = 0;
    } else {
        ++empty_;
    }
    load();
    return *this;
}

void RecordedTicks::push_back(const TickInput &tick)
{
    if (tick.events.empty())
        return addEmpty(1);
    events_.insert(events_.end(), tick.events.begin(), tick.events.end());
    entries_.push_back({trailingEmpty_, events_.size()});
    trailingEmpty_ = 0;
    ++count_;
}

void RecordedTicks::addEmpty(std::uint64_t count)
{
    trailingEmpty_ += count;
    count_ += count;
}

void RecordedTicks::keepFirst(std::uint64_t count)
{
    while (count_ > count) {
        if (trailingEmpty_ > 0) {
            const std::uint64_t dropped = std::min(trailingEmpty_, count_ - count);
            trailingEmpty_ -= dropped;
            count_ -= dropped;
            continue;
        }
        trailingEmpty_ = entries_.back().emptyBefore;
        entries_.pop_back();
        events_.resize(entries_.empty() ? 0 : std::size_t(entries_.back().eventsEnd));
        --count_;
    }
}

bool RecordedTicks::operator==(const RecordedTicks &o) const
{
    if (count_ != o.count_ || trailingEmpty_ != o.trailingEmpty_ ||
        entries_.size() != o.entries_.size() || events_ != o.events_)
        return false;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].emptyBefore != o.entries_[i].emptyBefore ||
            entries_[i].eventsEnd != o.entries_[i].eventsEnd)
            return false;
    return true;
}

bool hashFile(const std::string &path, std::uint64_t &hash, std::string &error)
{
    std::string bytes;
    if (!readFile(path, bytes, error))
        return false;
    hash = hashBytes(bytes.data(), bytes.size());
    return true;
}

RecordingWriter::RecordingWriter(std::function<double()> clock, std::uint64_t maxBytes)
    : clock_(clock ? std::move(clock) : steadySeconds), maxBytes_(maxBytes) {}

RecordingWriter::~RecordingWriter()
{
    if (!file_)
        return;
    std::vector<unsigned char> bytes;
    takeEmptyRun(bytes);
    if (!failed_ && !bytes.empty() && written_ + bytes.size() + END_MARK_ROOM <= maxBytes_)
        put(bytes);
    std::fclose(file_);
}

bool RecordingWriter::open(const std::string &path, const RecordingHeader &header,
                           std::string &error)
{
    std::vector<unsigned char> bytes;
    if (file_)
        return error = "already recording to " + quoted(name_), false;
    if (!encodeHeader(header, bytes, error))
        return error = "cannot record " + quoted(path) + ": " + error, false;
    if (bytes.size() + END_MARK_ROOM > maxBytes_)
        return error = "cannot record " + quoted(path) + ": its header alone is " +
                       std::to_string(bytes.size()) + " bytes long",
               false;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_)
        return error = "cannot write " + quoted(path) + ": " + std::strerror(errno), false;
    name_ = path;
    error_.clear();
    failed_ = closed_ = false;
    ticks_ = pendingEmpty_ = ticksWritten_ = written_ = 0;
    players_ = header.players.empty() ? 1 : header.players.size();
    left_.assign(players_, false);
    if (put(bytes))
        return true;
    error = error_;
    std::fclose(file_);
    file_ = nullptr;
    return false;
}

bool RecordingWriter::fail(const std::string &reason)
{
    failed_ = true;
    error_ = reason;
    return false;
}

bool RecordingWriter::put(const std::vector<unsigned char> &bytes)
{
    // Every record reaches the operating system at once: a killed game loses nothing written.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
        std::fflush(file_) != 0)
        return fail("cannot write " + quoted(name_) + ": " + std::strerror(errno));
    written_ += bytes.size();
    return true;
}

bool RecordingWriter::stopFull(std::uint64_t wholeTicks)
{
    // The ticks not yet in the file are left out, so that the file ends complete. A game played
    // together ends after a whole tick: the empty inputs that complete it, still waiting to be
    // written, go in first (END_MARK_ROOM keeps room for them).
    std::vector<unsigned char> bytes;
    pendingEmpty_ = wholeTicks - ticksWritten_;
    takeEmptyRun(bytes);
    ticksWritten_ = wholeTicks;
    bytes.push_back(TAG_END);
    putVarint(bytes, ticksWritten_);
    const bool ended = put(bytes);
    std::fclose(file_);
    file_ = nullptr;
    closed_ = true;
    if (!ended)
        return false;
    return fail("the recording reached " + std::to_string(written_) +
                " bytes, the most one holds; it ends complete after " +
                std::to_string(ticksWritten_ / players_) +
                (ticksWritten_ / players_ == 1 ? " tick" : " ticks"));
}

void RecordingWriter::takeEmptyRun(std::vector<unsigned char> &out)
{
    if (pendingEmpty_ == 1) {
        out.push_back(TAG_EMPTY);
    } else if (pendingEmpty_ > 1) {
        out.push_back(TAG_EMPTY_RUN);
        putVarint(out, pendingEmpty_);
    }
    pendingEmpty_ = 0;
}

bool RecordingWriter::writeTick(const TickInput &input)
{
    if (!file_ || failed_)
        return false;
    FORTRESS_CHECK(players_ == 1);
    return writeInputs(&input, 1);
}

bool RecordingWriter::writePlayersTick(const std::vector<TickInput> &inputs)
{
    if (!file_ || failed_)
        return false;
    FORTRESS_CHECK(players_ > 1 && inputs.size() == players_);
    for (std::size_t i = 0; i < players_; ++i)
        if (left_[i] && !inputs[i].events.empty())
            return fail("cannot record tick " + std::to_string(tickCount()) + ": player " +
                        std::to_string(i + 1) + " has input after leaving");
    if (!writeInputs(inputs.data(), inputs.size()))
        return false;
    for (std::size_t i = 0; i < players_; ++i)
        left_[i] = left_[i] || leavesAt(inputs[i]);
    return true;
}

// The inputs of one game tick, written as one piece: a full recording ends before them.
bool RecordingWriter::writeInputs(const TickInput *inputs, std::size_t count)
{
    const std::uint64_t tickStart = ticks_;
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i < count; ++i) {
        if (inputs[i].events.empty()) {
            double now = clock_();
            if (pendingEmpty_++ == 0)
                pendingSince_ = now;
            ++ticks_;
            // A paused game's ticks wait to be one record, not so long that a crash loses much.
            if (pendingEmpty_ >= RECORDING_MAX_EMPTY_RUN || now - pendingSince_ >= EMPTY_RUN_SECONDS)
                takeEmptyRun(bytes);
        } else {
            takeEmptyRun(bytes);
            std::string why;
            if (!encodeEvents(inputs[i], bytes, why, players_ > 1))
                return fail("cannot record tick " + std::to_string(ticks_ / players_) + ": " + why);
            ++ticks_;
        }
    }
    if (bytes.empty())
        return true;
    if (written_ + bytes.size() + END_MARK_ROOM > maxBytes_)
        return stopFull(players_ == 1 ? ticksWritten_ : tickStart);
    if (!put(bytes))
        return false;
    ticksWritten_ = ticks_ - pendingEmpty_;
    return true;
}

bool RecordingWriter::close()
{
    if (!file_)
        return closed_ && !failed_;
    if (!failed_) {
        std::vector<unsigned char> bytes;
        takeEmptyRun(bytes);
        bytes.push_back(TAG_END);
        putVarint(bytes, ticks_);
        put(bytes);
    }
    if (std::fclose(file_) != 0 && !failed_)
        fail("cannot write " + quoted(name_) + ": " + std::strerror(errno));
    file_ = nullptr;
    closed_ = true;
    return !failed_;
}

bool parseRecording(const unsigned char *data, std::size_t size, Recording &out,
                    std::string &error, const std::string &name, RecordingError *kind)
{
    Recording recording;
    error.clear();
    RecordingError found =
        parse(data, size, recording, name.empty() ? "the recording" : quoted(name), error);
    if (kind)
        *kind = found;
    out = found == RecordingError::none ? std::move(recording) : Recording();
    return found == RecordingError::none;
}

bool readRecording(const std::string &path, Recording &out, std::string &error,
                   RecordingError *kind)
{
    std::string bytes;
    if (!readFile(path, bytes, error, RECORDING_MAX_BYTES)) {
        if (kind)
            *kind = RecordingError::unreadable;
        out = Recording();
        return false;
    }
    return parseRecording(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(),
                          out, error, path, kind);
}

std::string truncationNote(const std::string &path, const Recording &recording)
{
    if (recording.complete)
        return {};
    const std::uint64_t n = recording.gameTicks();
    return "recording " + quoted(path) + " ends without its end mark: replaying its " +
           std::to_string(n) + (n == 1 ? " whole tick" : " whole ticks");
}

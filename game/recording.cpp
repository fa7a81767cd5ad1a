// The recording file: a fixed little-endian header, then one small record per tick (or per run
// of empty ticks), then an end mark with the tick count. Written byte by byte, never as structs.
#include "game/recording.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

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

void putLittle(std::vector<unsigned char> &out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void putFloat(std::vector<unsigned char> &out, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putLittle(out, bits, 4);
}

void putVarint(std::vector<unsigned char> &out, std::uint64_t value)
{
    for (; value >= 0x80; value >>= 7)
        out.push_back(static_cast<unsigned char>(value | 0x80));
    out.push_back(static_cast<unsigned char>(value));
}

// Small turns either way stay one byte.
std::uint32_t zigzag(std::int32_t value)
{
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    return (bits << 1) ^ (0u - (bits >> 31));
}

std::int32_t unzigzag(std::uint32_t bits)
{
    return static_cast<std::int32_t>((bits >> 1) ^ (0u - (bits & 1)));
}

std::string quoted(const std::string &name) { return "'" + name + "'"; }

bool encodeHeader(const RecordingHeader &h, std::vector<unsigned char> &out, std::string &why)
{
    if (!std::isfinite(h.sensitivity))
        return why = "the sensitivity is not a finite number", false;
    if (h.models.size() > RECORDING_MAX_MODELS)
        return why = "more than " + std::to_string(RECORDING_MAX_MODELS) + " models", false;
    out.assign(MAGIC, MAGIC + MAGIC_SIZE);
    putLittle(out, RECORDING_VERSION, 2);
    putLittle(out, h.seed, 4);
    putFloat(out, h.sensitivity);
    out.push_back((h.invertY ? OPTION_INVERT_Y : 0) | (h.classic ? OPTION_CLASSIC : 0));
    putLittle(out, h.models.size(), 4);
    for (const RecordedModel &m : h.models) {
        if (m.path.size() > RECORDING_MAX_PATH || m.path.find('\0') != std::string::npos)
            return why = "the model path '" + m.path.substr(0, 64) + "' cannot be kept", false;
        for (float f : {m.at[0], m.at[1], m.at[2], m.size, m.scale})
            if (!std::isfinite(f))
                return why = "model '" + m.path + "' has a number that is not finite", false;
        putLittle(out, m.path.size(), 4);
        out.insert(out.end(), m.path.begin(), m.path.end());
        out.push_back((m.isStatic ? MODEL_STATIC : 0) | (m.placed ? MODEL_PLACED : 0));
        for (float f : {m.at[0], m.at[1], m.at[2], m.size, m.scale})
            putFloat(out, f);
        putLittle(out, m.contentHash, 8);
    }
    return true;
}

bool encodeEvents(const TickInput &input, std::vector<unsigned char> &out, std::string &why)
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
        if (!turn && (e.b || !(key || button)))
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
    float finite(const std::string &what)
    {
        std::size_t at = pos_;
        std::uint32_t bits = static_cast<std::uint32_t>(little(4));
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value))
            throw Damaged{at, what + " is not a finite number"};
        return value;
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
};

// Everything after the format number.
void readHeader(Reader &in, RecordingHeader &h)
{
    h.seed = static_cast<std::uint32_t>(in.little(4));
    h.sensitivity = in.finite("the sensitivity");
    unsigned char options = in.byte();
    if (options & ~(OPTION_INVERT_Y | OPTION_CLASSIC))
        throw Damaged{in.offset() - 1, "unknown options " + std::to_string(options)};
    h.invertY = options & OPTION_INVERT_Y;
    h.classic = options & OPTION_CLASSIC;
    std::uint64_t count = in.little(4);
    if (count > RECORDING_MAX_MODELS)
        throw Damaged{in.offset() - 4, "a count of " + std::to_string(count) + " models"};
    const std::size_t minModelBytes = 4 + 1 + 5 * 4 + 8;
    h.models.reserve(std::min<std::size_t>(count, in.left() / minModelBytes));
    for (std::uint64_t i = 0; i < count; ++i) {
        RecordedModel m;
        std::string which = "model " + std::to_string(i + 1) + "'s ";
        std::uint64_t length = in.little(4);
        if (length > RECORDING_MAX_PATH)
            throw Damaged{in.offset() - 4,
                          which + "path is " + std::to_string(length) + " bytes long"};
        m.path.assign(reinterpret_cast<const char *>(in.take(length)), length);
        if (m.path.find('\0') != std::string::npos)
            throw Damaged{in.offset() - length + m.path.find('\0'),
                          which + "path holds a zero byte"};
        unsigned char flags = in.byte();
        if (flags & ~(MODEL_STATIC | MODEL_PLACED))
            throw Damaged{in.offset() - 1, which + "flags are unknown: " + std::to_string(flags)};
        m.isStatic = flags & MODEL_STATIC;
        m.placed = flags & MODEL_PLACED;
        m.at[0] = in.finite(which + "x");
        m.at[1] = in.finite(which + "y");
        m.at[2] = in.finite(which + "z");
        m.size = in.finite(which + "size");
        m.scale = in.finite(which + "scale");
        m.contentHash = in.little(8);
        h.models.push_back(std::move(m));
    }
}

InputEvent readEvent(Reader &in)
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
    if (kind < static_cast<unsigned char>(InputKind::key) ||
        kind > static_cast<unsigned char>(InputKind::release))
        throw Damaged{at, "unknown input kind " + std::to_string(kind)};
    unsigned char value = in.byte();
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
void readTicks(Reader &in, Recording &r)
{
    while (in.left()) {
        std::size_t at = in.offset();
        unsigned char tag = in.byte();
        if (tag == TAG_EMPTY) {
            r.ticks.emplace_back();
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
            r.ticks.resize(r.ticks.size() + count);
        } else if (tag == TAG_EVENTS) {
            if (count == 0 || count > RECORDING_MAX_TICK_EVENTS)
                throw Damaged{at, "a tick of " + std::to_string(count) + " events"};
            TickInput tick;
            tick.events.reserve(std::min<std::size_t>(count, in.left() / MIN_EVENT_BYTES));
            for (std::uint64_t i = 0; i < count; ++i)
                tick.events.push_back(readEvent(in));
            r.ticks.push_back(std::move(tick));
        } else {
            if (count != r.ticks.size())
                throw Damaged{at, "the end mark counts " + std::to_string(count) + " ticks, but " +
                                      std::to_string(r.ticks.size()) + " came before it"};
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
    try {
        try {
            in.take(std::min(size, MAGIC_SIZE));
            std::uint64_t version = in.little(2);
            if (version > RECORDING_VERSION)
                return error = subject + " was written by a newer Fortress (format " +
                               std::to_string(version) + "; this one reads format " +
                               std::to_string(RECORDING_VERSION) + ")",
                       RecordingError::newerVersion;
            if (version == 0)
                throw Damaged{MAGIC_SIZE, "unknown format 0"};
            readHeader(in, r.header);
        } catch (const Ended &) {
            error = subject + " ends inside its header, at byte " + std::to_string(size);
            return RecordingError::malformed;
        }
        try {
            readTicks(in, r);
        } catch (const Ended &) {
        }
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
bool readFile(const std::string &path, std::vector<unsigned char> &bytes, std::string &error)
{
    std::string content, why;
    if (!readOutsideFile(path, content, why))
        return error = "cannot read " + quoted(path) + ": " + why, false;
    bytes.assign(content.begin(), content.end());
    return true;
}

} // namespace

bool hashFile(const std::string &path, std::uint64_t &hash, std::string &error)
{
    std::vector<unsigned char> bytes;
    if (!readFile(path, bytes, error))
        return false;
    hash = hashBytes(bytes.data(), bytes.size());
    return true;
}

RecordingWriter::RecordingWriter(std::function<double()> clock)
    : clock_(clock ? std::move(clock) : steadySeconds) {}

RecordingWriter::~RecordingWriter()
{
    if (!file_)
        return;
    std::vector<unsigned char> bytes;
    takeEmptyRun(bytes);
    if (!failed_ && !bytes.empty())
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
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_)
        return error = "cannot write " + quoted(path) + ": " + std::strerror(errno), false;
    name_ = path;
    error_.clear();
    failed_ = closed_ = false;
    ticks_ = pendingEmpty_ = 0;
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
    return true;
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
    std::vector<unsigned char> bytes;
    if (input.events.empty()) {
        double now = clock_();
        if (pendingEmpty_++ == 0)
            pendingSince_ = now;
        ++ticks_;
        // A paused game's ticks wait to be one record, not so long that a crash loses much.
        if (pendingEmpty_ < RECORDING_MAX_EMPTY_RUN && now - pendingSince_ < EMPTY_RUN_SECONDS)
            return true;
        takeEmptyRun(bytes);
    } else {
        takeEmptyRun(bytes);
        std::string why;
        if (!encodeEvents(input, bytes, why))
            return fail("cannot record tick " + std::to_string(ticks_) + ": " + why);
        ++ticks_;
    }
    return put(bytes);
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
    std::vector<unsigned char> bytes;
    if (!readFile(path, bytes, error)) {
        if (kind)
            *kind = RecordingError::unreadable;
        out = Recording();
        return false;
    }
    return parseRecording(bytes.data(), bytes.size(), out, error, path, kind);
}

std::string truncationNote(const std::string &path, const Recording &recording)
{
    if (recording.complete)
        return {};
    std::size_t n = recording.ticks.size();
    return "recording " + quoted(path) + " ends without its end mark: replaying its " +
           std::to_string(n) + (n == 1 ? " whole tick" : " whole ticks");
}

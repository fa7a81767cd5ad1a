// A recorded game: what it started from (seed, look options, the command line's models, the
// players of a game played together) and the input of every tick, in a compact file that reads
// the same on any machine. The writer keeps the file replayable up to the last second even when
// the game dies before closing it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/hash.h"
#include "game/setup.h"
#include "game/tick.h"

// What the game began from (each model with the hash of its file), and the window's classic
// frame. A game played together keeps its players (names and look options) and which of them
// the recording machine was: the view a replay in the window shows.
struct RecordingHeader : GameSetup {
    bool classic = false;
    int localPlayer = 0; ///< index in players; 0 for a game played alone
};

// The ticks of a recording as the file keeps them: each tick with input after the run of empty
// ticks before it, so that memory follows the size of the file, not the number of ticks it
// stands for (a two-byte record may stand for 120 ticks of a paused game).
class RecordedTicks {
    // A tick with input, after emptyBefore ticks without; its events end at eventsEnd.
    struct Entry {
        std::uint64_t emptyBefore;
        std::uint64_t eventsEnd;
    };

public:
    // Visits the ticks in order, empty ones included.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = TickInput;
        using difference_type = std::ptrdiff_t;
        using pointer = const TickInput *;
        using reference = const TickInput &;

        const TickInput &operator*() const { return current_; }
        const TickInput *operator->() const { return &current_; }
        const_iterator &operator++();
        bool operator==(const const_iterator &o) const { return entry_ == o.entry_ && empty_ == o.empty_; }
        bool operator!=(const const_iterator &o) const { return !(*this == o); }

    private:
        friend class RecordedTicks;
        const_iterator(const RecordedTicks *ticks, std::size_t entry, std::uint64_t empty);
        void load();

        const RecordedTicks *ticks_;
        std::size_t entry_;   ///< the entry whose run or tick comes next
        std::uint64_t empty_; ///< empty ticks of that run already visited
        TickInput current_;
    };

    void push_back(const TickInput &tick);
    void addEmpty(std::uint64_t count);
    // Drops every tick after the first count.
    void keepFirst(std::uint64_t count);
    std::uint64_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const_iterator begin() const { return const_iterator(this, 0, 0); }
    const_iterator end() const { return const_iterator(this, entries_.size(), trailingEmpty_); }
    // The same ticks in the same order.
    bool operator==(const RecordedTicks &o) const;
    bool operator!=(const RecordedTicks &o) const { return !(*this == o); }

private:
    std::vector<Entry> entries_;
    std::vector<InputEvent> events_;
    std::uint64_t trailingEmpty_ = 0; ///< empty ticks after the last tick with input
    std::uint64_t count_ = 0;         ///< every tick
};

// The ticks hold one input per player for each game tick: player 0's, player 1's, and so on (a
// game played alone has one). A player leaves at the tick whose input of theirs is the one event
// InputKind::leave; their inputs after it are empty.
struct Recording {
    RecordingHeader header;
    RecordedTicks ticks;
    bool complete = false; ///< the end mark was there: the game closed the file itself

    // Inputs for each game tick: the players of a game played together, else 1.
    std::size_t playersPerTick() const { return header.players.empty() ? 1 : header.players.size(); }
    // Game ticks recorded.
    std::uint64_t gameTicks() const { return ticks.size() / playersPerTick(); }
};

enum class RecordingError { none, unreadable, badMagic, newerVersion, malformed };

// Format 2 ends its header with a check of the header's bytes, so that damage there is told
// from a model that changed; format 3 keeps each model's up axis after its hash. Formats 1 and 2
// are still read, their models standing y up. Format 4 is a game played together: its header
// adds the players and the recording machine's, each game tick is one input per player, and an
// input may hold leave. A game played alone is still written as format 3, byte for byte.
const std::uint16_t RECORDING_VERSION = 4;
const std::uint16_t RECORDING_SINGLE_VERSION = 3; ///< the format of a game played alone
// The most a file may hold of each; the writer refuses more, the reader calls more damage.
const std::size_t RECORDING_MAX_PATH = 4096;
const std::size_t RECORDING_MAX_MODELS = 4096;
const std::size_t RECORDING_MAX_TICK_EVENTS = 65536;
// A player's name: at most this many bytes, none of them a control character (below 32, or 127).
const std::size_t RECORDING_MAX_NAME = 32;
// Empty ticks in one run record: two seconds at 60 ticks a second, so that its count is one
// byte and a file of runs holds at most 60 ticks a byte.
const std::size_t RECORDING_MAX_EMPTY_RUN = 120;
// The largest recording (bytes): about six days of play at the 125 bytes a second a busy player
// writes. Read, it takes at most about eight times as much memory.
const std::uint64_t RECORDING_MAX_BYTES = std::uint64_t(64) << 20;
// The look sensitivity a game takes (degrees of turn per pixel): above 0, at most this. A
// larger one would throw the view around by whole turns per pixel, and the view's angles away
// from the finite numbers.
const float LOOK_SENSITIVITY_MAX = 100;
// The rule above in words, for the lines that refuse a sensitivity.
const char *const LOOK_SENSITIVITY_RULE = "a number greater than 0 and at most 100";

// Whether a look sensitivity is one a game can be played with.
bool isLookSensitivity(float degreesPerPixel);
// Whether a recording keeps this as a player's name.
bool isRecordableName(const std::string &name);
// A model's --size or --scale as the command line and a recording both take it: a finite number
// above 0. A recording keeps 0 for one not given, and never has both.
bool isModelSizing(float value);

// hashBytes of a whole file; false with a one-line reason when it cannot be read.
bool hashFile(const std::string &path, std::uint64_t &hash, std::string &error);

// Writes a recording as the game goes. Every tick reaches the operating system before
// writeTick returns, except a run of empty ticks (a paused game): that is written as one record
// by the first writeTick that comes half a second of wall time after the run began.
class RecordingWriter {
public:
    // clock: seconds, only differences count; tests and the fuzzer pass their own, and a
    // smaller largest size.
    explicit RecordingWriter(std::function<double()> clock = {},
                             std::uint64_t maxBytes = RECORDING_MAX_BYTES);
    // Writes what is pending but no end mark: a file left this way reads as unfinished.
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter &) = delete;
    RecordingWriter &operator=(const RecordingWriter &) = delete;

    // Creates (or empties) the file and writes the header; false with a reason in error.
    bool open(const std::string &path, const RecordingHeader &header, std::string &error);
    // False when the tick cannot be written (disk full, an event no file can hold, the
    // recording at its largest size): error() says why and the recording takes no more ticks.
    // A recording that reaches its largest size is closed complete without the tick. A game
    // played alone only.
    bool writeTick(const TickInput &input);
    // writeTick for a game played together: one input per player of the header, in player order;
    // a player who leaves at this tick has the input {leave} (markLeaving), and empty ones after.
    bool writePlayersTick(const std::vector<TickInput> &inputs);
    // Writes the end mark and closes the file. A second call does nothing and answers as the
    // first did.
    bool close();

    bool isOpen() const { return file_ != nullptr; }
    // Game ticks taken.
    std::uint64_t tickCount() const { return ticks_ / players_; }
    const std::string &error() const { return error_; }

private:
    bool put(const std::vector<unsigned char> &bytes);
    void takeEmptyRun(std::vector<unsigned char> &out);
    bool fail(const std::string &reason);
    bool writeInputs(const TickInput *inputs, std::size_t count);
    bool stopFull(std::uint64_t wholeTicks);

    std::function<double()> clock_;
    std::uint64_t maxBytes_;
    std::uint64_t written_ = 0;       ///< bytes in the file
    std::uint64_t ticksWritten_ = 0;  ///< ticks in the file
    std::FILE *file_ = nullptr;
    std::string name_;
    std::string error_;
    bool failed_ = false;
    bool closed_ = false;
    std::uint64_t ticks_ = 0;         ///< inputs taken, one per player each game tick
    std::size_t players_ = 1;         ///< inputs of one game tick
    std::vector<bool> left_;          ///< the players who left
    std::uint64_t pendingEmpty_ = 0;
    double pendingSince_ = 0;
};

// Reads a recording from memory. False with one line in error (and the kind in *kind) when the
// bytes cannot be replayed at all; name is the file named in that line. A recording cut short
// (the game was killed) is no error: out holds its whole ticks and complete is false.
bool parseRecording(const unsigned char *data, std::size_t size, Recording &out,
                    std::string &error, const std::string &name = {},
                    RecordingError *kind = nullptr);
// parseRecording on a file's bytes; a file larger than RECORDING_MAX_BYTES is not read.
bool readRecording(const std::string &path, Recording &out, std::string &error,
                   RecordingError *kind = nullptr);
// For a recording without its end mark, one line saying what a replay of it does; empty for a
// complete one.
std::string truncationNote(const std::string &path, const Recording &recording);

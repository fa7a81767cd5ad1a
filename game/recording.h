// A recorded game: what it started from (seed, look options, the command line's models) and the
// input of every tick, in a compact file that reads the same on any machine. The writer keeps the
// file replayable up to the last second even when the game dies before closing it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/hash.h"
#include "game/tick.h"

// One --model of the command line, with a hash of the file's bytes so that a replay can tell
// when the model has changed since.
struct RecordedModel {
    std::string path; ///< as given on the command line
    bool isStatic = false;
    bool placed = false;
    float at[3] = {0, 0, 0};
    float size = 0;
    float scale = 0;
    std::uint64_t contentHash = 0; ///< hashBytes of the whole file
};

struct RecordingHeader {
    std::uint32_t seed = 0;    ///< the waves' random seed
    float sensitivity = 0.8f;  ///< degrees of turn per pixel
    bool invertY = false;
    bool classic = false;
    std::vector<RecordedModel> models;
};

struct Recording {
    RecordingHeader header;
    std::vector<TickInput> ticks;
    bool complete = false; ///< the end mark was there: the game closed the file itself
};

enum class RecordingError { none, unreadable, badMagic, newerVersion, malformed };

const std::uint16_t RECORDING_VERSION = 1;
// The most a file may hold of each; the writer refuses more, the reader calls more damage.
const std::size_t RECORDING_MAX_PATH = 4096;
const std::size_t RECORDING_MAX_MODELS = 4096;
const std::size_t RECORDING_MAX_TICK_EVENTS = 65536;
// Empty ticks in one run record: two seconds at 60 ticks a second, so that its count is one
// byte and a file of runs holds at most 60 ticks a byte.
const std::size_t RECORDING_MAX_EMPTY_RUN = 120;

// hashBytes of a whole file; false with a one-line reason when it cannot be read.
bool hashFile(const std::string &path, std::uint64_t &hash, std::string &error);

// Writes a recording as the game goes. Every tick reaches the operating system before
// writeTick returns, except a run of empty ticks (a paused game): that is written as one record
// by the first writeTick that comes half a second of wall time after the run began.
class RecordingWriter {
public:
    // clock: seconds, only differences count; tests and the fuzzer pass their own.
    explicit RecordingWriter(std::function<double()> clock = {});
    // Writes what is pending but no end mark: a file left this way reads as unfinished.
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter &) = delete;
    RecordingWriter &operator=(const RecordingWriter &) = delete;

    // Creates (or empties) the file and writes the header; false with a reason in error.
    bool open(const std::string &path, const RecordingHeader &header, std::string &error);
    // False when the tick cannot be written (disk full, an event no file can hold): error()
    // says why and the recording takes no more ticks.
    bool writeTick(const TickInput &input);
    // Writes the end mark and closes the file. A second call does nothing and answers as the
    // first did.
    bool close();

    bool isOpen() const { return file_ != nullptr; }
    std::uint64_t tickCount() const { return ticks_; }
    const std::string &error() const { return error_; }

private:
    bool put(const std::vector<unsigned char> &bytes);
    void takeEmptyRun(std::vector<unsigned char> &out);
    bool fail(const std::string &reason);

    std::function<double()> clock_;
    std::FILE *file_ = nullptr;
    std::string name_;
    std::string error_;
    bool failed_ = false;
    bool closed_ = false;
    std::uint64_t ticks_ = 0;
    std::uint64_t pendingEmpty_ = 0;
    double pendingSince_ = 0;
};

// Reads a recording from memory. False with one line in error (and the kind in *kind) when the
// bytes cannot be replayed at all; name is the file named in that line. A recording cut short
// (the game was killed) is no error: out holds its whole ticks and complete is false.
bool parseRecording(const unsigned char *data, std::size_t size, Recording &out,
                    std::string &error, const std::string &name = {},
                    RecordingError *kind = nullptr);
// parseRecording on a file's bytes.
bool readRecording(const std::string &path, Recording &out, std::string &error,
                   RecordingError *kind = nullptr);
// For a recording without its end mark, one line saying what a replay of it does; empty for a
// complete one.
std::string truncationNote(const std::string &path, const Recording &recording);

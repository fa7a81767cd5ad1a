// OpenAL Soft's wave-file output, for sound tests: a configuration that sends the mix to a
// file instead of a card, and the samples written so far, read while the mixer still writes.
// The mixer writes in real time, so a frame's place in the file is its time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace waveout {

const int RATE = 44100; ///< frames per second the configuration asks for

// Writes an OpenAL Soft configuration to confPath that mixes to wavPath: stereo, 16-bit,
// RATE Hz, plain panning between two speakers, no dither (silence is exact zeros). An empty
// wavPath makes a configuration under which no device opens. False when it cannot be written.
bool writeConfig(const std::string &confPath, const std::string &wavPath);

struct Samples {
    int rate = 0, channels = 0;
    std::uint32_t dataSize = 0;       ///< the data chunk's size field (0xFFFFFFFF while writing)
    std::vector<std::int16_t> data;   ///< interleaved, whole frames only

    std::size_t frames() const { return channels ? data.size() / std::size_t(channels) : 0; }
    // The first frame at or after from with a sample louder than threshold; -1 when none.
    long firstLoud(std::size_t from, int threshold) const;
    // The largest magnitude in [from, to), all channels.
    int peak(std::size_t from, std::size_t to) const;
    // Sum of squares of one channel over [from, to).
    double energy(int channel, std::size_t from, std::size_t to) const;
};

// What the file holds so far; false when it is missing or not 16-bit PCM.
bool read(const std::string &wavPath, Samples &out);
// Reads the file until it holds at least `frames` frames; false after timeoutMs.
bool waitForFrames(const std::string &wavPath, std::size_t frames, int timeoutMs, Samples &out);
// Reads the file until a frame at or after `from` is louder than threshold; -1 after timeoutMs.
long waitForLoud(const std::string &wavPath, std::size_t from, int threshold, int timeoutMs,
                 Samples &out);

// A new empty folder for one test process's files.
std::string makeTempFolder();

} // namespace waveout

/*
 * Turns a WAV file that another process or thread may still be writing into samples that tests can
 * measure. Each call to read loads and parses the whole file again, and the two wait functions
 * repeat it until enough frames or a loud one have arrived. Positions passed in and out count
 * frames from the start of the data, while the data itself is interleaved, so the measuring
 * methods multiply by the channel count.
 */
#include "tests/app/wave_output.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace waveout {

namespace {

// Built from shifts, so neither host byte order nor alignment matters: bytes 44 AC 00 00 (hex)
// give 68 + 172 * 256 = 44100.
std::uint32_t le32(const unsigned char *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint16_t le16(const unsigned char *p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

const int kPollMs = 10;

} // namespace

bool writeConfig(const std::string &confPath, const std::string &wavPath)
{
    std::ofstream conf(confPath);
    conf << "[general]\n"
            "drivers = wave\n"
            "channels = stereo\n"
            "sample-type = int16\n"
            "frequency = " << RATE << "\n"
            "hrtf = false\n"
            "stereo-mode = speakers\n"
            "stereo-encoding = panpot\n"
            "dither = false\n"
            "[wave]\n"
            "file = " << wavPath << "\n";
    return bool(conf);
}

long Samples::firstLoud(std::size_t from, int threshold) const
{
    // In stereo, from = 100 starts at index 200, and a loud sample at index 205 is reported as
    // frame 102. Widening to int lets -32768 have a magnitude.
    for (std::size_t i = from * std::size_t(channels); i < data.size(); ++i)
        if (std::abs(int(data[i])) > threshold)
            return long(i / std::size_t(channels));
    return -1;
}

int Samples::peak(std::size_t from, std::size_t to) const
{
    int largest = 0;
    // Frames not yet written are skipped, so a range past the end yields 0 just as silence does:
    // wait for the frames before checking for quiet.
    for (std::size_t i = from * std::size_t(channels); i < to * std::size_t(channels) && i < data.size(); ++i)
        largest = std::max(largest, std::abs(int(data[i])));
    return largest;
}

double Samples::energy(int channel, std::size_t from, std::size_t to) const
{
    double sum = 0;
    for (std::size_t f = from; f < to && f < frames(); ++f) {
        const double s = data[f * std::size_t(channels) + std::size_t(channel)];
        sum += s * s;
    }
    return sum;
}

bool read(const std::string &wavPath, Samples &out)
{
    std::ifstream file(wavPath, std::ios::binary);
    if (!file)
        return false;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                           std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    // Chunks follow; the RIFF and data sizes are placeholders until the device closes, so the
    // data runs to the end of what is written.
    std::size_t at = 12;
    bool haveFormat = false;
    while (at + 8 <= bytes.size()) {
        const unsigned char *chunk = bytes.data() + at;
        const std::uint32_t size = le32(chunk + 4);
        // Bytes 8 to 23 of the chunk are read below, hence the 16 after its header.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && at + 8 + 16 <= bytes.size()) {
            const std::uint16_t tag = le16(chunk + 8);
            out.channels = le16(chunk + 10);
            out.rate = int(le32(chunk + 12));
            const std::uint16_t bits = le16(chunk + 22);
            // 1 is plain PCM; 0xFFFE the extensible header OpenAL Soft writes, here with PCM.
            if ((tag != 1 && tag != 0xFFFE) || bits != 16 || out.channels < 1)
                return false;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return false;
            out.dataSize = size;
            const std::size_t frameBytes = 2 * std::size_t(out.channels);
            // Rounds down to whole frames, since the writer may be midway through one: 1003 stereo
            // bytes become 1000, which is 500 samples or 250 frames.
            const std::size_t available = (bytes.size() - at - 8) / frameBytes * frameBytes;
            out.data.resize(available / 2);
            for (std::size_t i = 0; i < out.data.size(); ++i)
                out.data[i] = std::int16_t(le16(chunk + 8 + 2 * i));
            return true;
        }
        // RIFF pads odd chunks to an even length: a size of 5 advances by 14.
        at += 8 + size + (size & 1);
    }
    return false;
}

bool waitForFrames(const std::string &wavPath, std::size_t frames, int timeoutMs, Samples &out)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The test comes last, so the file is read at least once even with a timeout of 0.
    do {
        if (read(wavPath, out) && out.frames() >= frames)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

long waitForLoud(const std::string &wavPath, std::size_t from, int threshold, int timeoutMs,
                 Samples &out)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        if (read(wavPath, out)) {
            // The result counts from the start of the file, not from `from`.
            const long loud = out.firstLoud(from, threshold);
            if (loud >= 0)
                return loud;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    } while (std::chrono::steady_clock::now() < deadline);
    return -1;
}

std::string makeTempFolder()
{
    // mkdtemp replaces the X's in place, so the string must be writable; failure gives an empty
    // name.
    std::string pattern = "/tmp/fortress-sound-XXXXXX";
    return mkdtemp(&pattern[0]) ? pattern : std::string();
}

} // namespace waveout

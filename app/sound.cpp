#include "app/sound.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "game/player.h"


namespace {

const int kSampleRate = 22050; // Hz, mono 16-bit
const float kPi = 3.1415927f;
// Sounds at up to this distance are heard at full loudness, at twice it half as loud (world
// units); the spawn points 100 units out are still heard.
const float kReferenceDistance = 10;
// Sounds at once; past it the sound started longest ago makes way.
const std::size_t kSourceCount = 16;

enum SoundIndex { kShot, kEmptyClick, kHit, kEnemyReached, kWave, kSoundCount };

ALCdevice *gDevice = nullptr;
ALCcontext *gContext = nullptr;
std::array<ALuint, kSoundCount> gBuffers{};
std::array<ALuint, kSourceCount> gSources{};
std::size_t gNextSource = 0; ///< where the search for a free source starts
bool gSoundMuted = false;

// The same noise on every run, so a sound is the same sound each time.
struct Noise {
    std::uint32_t state = 0x9E3779B9u;
    float next() ///< -1 to 1
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(state) / 2147483648.0f - 1.0f;
    }
};

// Samples of a wave function over the length (seconds), scaled to a peak of 0.8 and faded out
// over the last 5 ms so that no sound ends in a click.
template <class Wave>
std::vector<std::int16_t> synthesise(float seconds, Wave wave)
{
    const std::size_t count = std::size_t(seconds * kSampleRate);
    std::vector<float> values(count);
    float peak = 1e-6f;
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = wave(float(i) / kSampleRate);
        peak = std::max(peak, std::fabs(values[i]));
    }
    const float fade = kSampleRate / 200.0f;
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        const float tail = std::min(1.0f, float(count - i) / fade);
        samples[i] = std::int16_t(std::lround(values[i] / peak * tail * 0.8f * 32767));
    }
    return samples;
}

float sine(float hertz, float t)
{
    return std::sin(2 * kPi * hertz * t);
}

std::vector<std::int16_t> makeSound(SoundIndex index)
{
    Noise noise;
    switch (index) {
    case kShot: {
        // A thump: a burst of noise over a tone falling from 180 to 60 Hz.
        float phase = 0;
        return synthesise(0.25f, [&](float t) {
            phase += 2 * kPi * (60 + 120 * std::exp(-t / 0.05f)) / kSampleRate;
            return 0.6f * noise.next() * std::exp(-t / 0.03f) + 0.8f * std::sin(phase) * std::exp(-t / 0.07f);
        });
    }
    case kEmptyClick:
        return synthesise(0.04f, [&](float t) {
            return sine(1800, t) * std::exp(-t / 0.006f) + 0.3f * noise.next() * std::exp(-t / 0.003f);
        });
    case kHit:
        // A crack and a ringing bell.
        return synthesise(0.35f, [&](float t) {
            return 0.7f * noise.next() * std::exp(-t / 0.02f) +
                   0.5f * (sine(880, t) + 0.6f * sine(1320, t)) * std::exp(-t / 0.1f);
        });
    case kEnemyReached: {
        // A low boom: a 55 Hz tone and rumbling (low-passed) noise.
        float rumble = 0;
        return synthesise(0.5f, [&](float t) {
            rumble += 0.05f * (noise.next() - rumble);
            return 0.8f * sine(55, t) * std::exp(-t / 0.2f) + 3.0f * rumble * std::exp(-t / 0.12f);
        });
    }
    case kWave:
    case kSoundCount:
        break;
    }
    // A horn call, two notes rising a fourth, each swelling in over 10 ms.
    return synthesise(0.5f, [&](float t) {
        const float note = t < 0.25f ? t : t - 0.25f;
        const float hertz = t < 0.25f ? 330 : 440;
        const float swell = std::min(1.0f, note / 0.01f) * std::exp(-note / 0.15f);
        return (sine(hertz, t) + 0.4f * sine(2 * hertz, t)) * swell;
    });
}

SoundIndex soundOf(GameEventKind kind)
{
    switch (kind) {
    case GameEventKind::shot: return kShot;
    case GameEventKind::emptyClick: return kEmptyClick;
    case GameEventKind::hit: return kHit;
    case GameEventKind::enemyReachedFortress: return kEnemyReached;
    case GameEventKind::wave: return kWave;
    }
    return kHit;
}

// The audio libraries report a missing card on standard error in several lines of their own
// (ALSA's configuration search, OpenAL's log); the game says it in one. Kept for the span of
// opening the device only.
class QuietStandardError {
public:
    QuietStandardError()
    {
        std::fflush(stderr);
        saved = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved >= 0 && null >= 0)
            dup2(null, STDERR_FILENO);
        if (null >= 0)
            close(null);
    }
    ~QuietStandardError()
    {
        std::fflush(stderr);
        if (saved >= 0) {
            dup2(saved, STDERR_FILENO);
            close(saved);
        }
    }
    QuietStandardError(const QuietStandardError &) = delete;
    QuietStandardError &operator=(const QuietStandardError &) = delete;

private:
    int saved = -1;
};

void playSilent(const char *what, const char *kind, const char *errorName)
{
    std::fprintf(stderr, "fortress: %s (%s error: %s): playing silent\n", what, kind,
                 errorName ? errorName : "unknown");
}

// A source not playing, or else the one started longest ago, stopped.
ALuint freeSource()
{
    for (std::size_t i = 0; i < kSourceCount; ++i) {
        const std::size_t k = (gNextSource + i) % kSourceCount;
        ALint state = AL_STOPPED;
        alGetSourcei(gSources[k], AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING) {
            gNextSource = (k + 1) % kSourceCount;
            return gSources[k];
        }
    }
    const ALuint oldest = gSources[gNextSource];
    gNextSource = (gNextSource + 1) % kSourceCount;
    alSourceStop(oldest);
    return oldest;
}

void playEvent(const GameEvent &event)
{
    const ALuint source = freeSource();
    alSourcei(source, AL_BUFFER, ALint(gBuffers[soundOf(event.kind)]));
    alSource3f(source, AL_POSITION, event.position.x, event.position.y, event.position.z);
    float pitch = 1, gain = 1;
    if (event.kind == GameEventKind::shot) {
        // A stronger shot sounds deeper and louder.
        const float charge = std::min(1.0f, std::max(0.0f, event.strength));
        pitch = 1.4f - 0.6f * charge;
        gain = 0.4f + 0.6f * charge;
    }
    alSourcef(source, AL_PITCH, pitch);
    alSourcef(source, AL_GAIN, gain);
    alSourcePlay(source);
}

// The eye's place and heading: at yaw 0 it looks along -z, positive pitch looks down (degrees).
void placeListener()
{
    const Player &listener = localPlayer();
    const float yaw = listener.yaw / 180.0f * kPi, pitch = listener.pitch / 180.0f * kPi;
    const float sy = std::sin(yaw), cy = std::cos(yaw), sp = std::sin(pitch), cp = std::cos(pitch);
    const ALfloat orientation[6] = {sy * cp, -sp, -cy * cp,  // forward
                                    sy * sp, cp, -cy * sp}; // up
    alListener3f(AL_POSITION, listener.eye[0], listener.eye[1], listener.eye[2]);
    alListenerfv(AL_ORIENTATION, orientation);
}

} // namespace

bool initSound(bool muted)
{
    if (gContext)
        return true;
    gSoundMuted = muted;
    {
        QuietStandardError quiet;
        gDevice = alcOpenDevice(nullptr);
    }
    if (!gDevice) {
        // OpenAL's error code says nothing useful here (a machine without a sound card reads
        // "Out of Memory"): the line says only what is missing.
        alcGetError(nullptr);
        std::fprintf(stderr, "fortress: no audio device: playing silent\n");
        return false;
    }
    {
        QuietStandardError quiet;
        gContext = alcCreateContext(gDevice, nullptr);
    }
    if (!gContext || !alcMakeContextCurrent(gContext)) {
        const ALCenum error = alcGetError(gDevice);
        playSilent("no audio context", "ALC", alcGetString(gDevice, error));
        shutdownSound();
        return false;
    }
    alGetError();
    alGenBuffers(ALsizei(gBuffers.size()), gBuffers.data());
    alGenSources(ALsizei(gSources.size()), gSources.data());
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        playSilent("no audio sources", "AL", alGetString(error));
        shutdownSound();
        return false;
    }
    for (int i = 0; i < kSoundCount; ++i) {
        const std::vector<std::int16_t> samples = makeSound(SoundIndex(i));
        alBufferData(gBuffers[std::size_t(i)], AL_FORMAT_MONO16, samples.data(),
                     ALsizei(samples.size() * sizeof samples[0]), kSampleRate);
    }
    for (ALuint source : gSources) {
        alSourcef(source, AL_REFERENCE_DISTANCE, kReferenceDistance);
        alSourcef(source, AL_ROLLOFF_FACTOR, 1);
    }
    alListenerf(AL_GAIN, gSoundMuted ? 0.0f : 1.0f);
    placeListener();
    error = alGetError();
    if (error != AL_NO_ERROR) {
        playSilent("no audio buffers", "AL", alGetString(error));
        shutdownSound();
        return false;
    }
    return true;
}

void playGameSounds(const std::vector<GameEvent> &events)
{
    if (!gContext)
        return;
    placeListener();
    if (gSoundMuted)
        return;
    for (const GameEvent &event : events)
        playEvent(event);
}

void setSoundMuted(bool muted)
{
    gSoundMuted = muted;
    if (!gContext)
        return;
    alListenerf(AL_GAIN, muted ? 0.0f : 1.0f);
    if (muted)
        for (ALuint source : gSources)
            alSourceStop(source);
}

bool isSoundMuted()
{
    return gSoundMuted;
}

void shutdownSound()
{
    if (gContext) {
        for (ALuint source : gSources)
            alSourceStop(source);
        alDeleteSources(ALsizei(gSources.size()), gSources.data());
        alDeleteBuffers(ALsizei(gBuffers.size()), gBuffers.data());
        gSources.fill(0);
        gBuffers.fill(0);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(gContext);
        gContext = nullptr;
    }
    if (gDevice) {
        alcCloseDevice(gDevice);
        gDevice = nullptr;
    }
}

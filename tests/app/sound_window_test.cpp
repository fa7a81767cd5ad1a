// The real game's sound, played with real X input in a virtual X server and heard through
// OpenAL Soft's wave-file output: a shot sounds at once, --mute and m silence the game, and
// without an audio device the game says so in one line and plays on.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/game_screen.h"
#include "tests/app/wave_output.h"
#include "tests/support/process.h"
#include "tests/support/xscreen.h"

namespace {

const char kTitle[] = "Iniciando com a PhysX";
const int kLoud = 1000;     // a sample above this is a sound playing (16-bit)
const int kWaitMs = 20000;  // for the game or its mixer to get somewhere
const std::size_t kTenthSecond = waveout::RATE / 10;

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The game in a small window (its frames come fast under the software renderer) with its
// sound sent to a wave file, or, with no file, to no device at all.
class SoundGame : public ::testing::Test {
protected:
    std::string folder = waveout::makeTempFolder();
    std::string wav = folder + "/out.wav";
    xscreen::Display x;
    testproc::Running game;

    void start(bool withDevice, const std::vector<std::string> &options)
    {
        ASSERT_FALSE(folder.empty());
        ASSERT_TRUE(x.ok());
        const std::string conf = folder + "/alsoft.conf";
        ASSERT_TRUE(waveout::writeConfig(conf, withDevice ? wav : std::string()));
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        std::vector<std::string> args = {"-geometry", "400x300+0+0"};
        args.insert(args.end(), options.begin(), options.end());
        game = testproc::start(FORTRESS_BINARY, args);
        ASSERT_TRUE(x.findWindow(kTitle, xscreen::WINDOW_WAIT_MS));
        x.movePointer(200, 150); // focus follows the pointer without a window manager
        // The first frame shows the HUD's counters; its tick brought the first wave, whose
        // sound then starts.
        ASSERT_TRUE(waitFor([&] {
            const xscreen::Image image = x.grab();
            return image.whiteCount(0, 0, image.width, image.height) > 50;
        }, kWaitMs));
    }

    // The file position at the moment a shot's button is released, after a short charge.
    std::size_t fire()
    {
        waveout::Samples out;
        x.button(1, true);
        pause(100);
        waveout::read(wav, out); // no file without a device: 0
        x.button(1, false);
        return out.frames();
    }

    // The file position once the game has taken everything sent to it: a frame drawn after it
    // shows F1's frame-rate line toggled. A busy machine takes a release late, but its sound
    // must not lag the game that fired it. F1 is pressed once more when the frame-rate line
    // was off before, so the window ends as it was.
    std::size_t takenAt()
    {
        const bool rateShown = gamescreen::frameRateShown(x);
        x.key("F1");
        EXPECT_TRUE(testwait::waitFor([&] { return gamescreen::frameRateShown(x) != rateShown; }, kWaitMs, 5));
        waveout::Samples out;
        waveout::read(wav, out);
        if (!rateShown)
            x.key("F1");
        return out.frames();
    }

    // Samples up to `frames`, waiting for the mixer to write them.
    waveout::Samples upTo(std::size_t frames)
    {
        waveout::Samples out;
        EXPECT_TRUE(waveout::waitForFrames(wav, frames, kWaitMs, out));
        return out;
    }

    testproc::Result quit()
    {
        x.key("Escape");
        return testproc::wait(game, kWaitMs);
    }

    void TearDown() override
    {
        if (game.pid > 0 && kill(game.pid, 0) == 0)
            testproc::wait(game, 1); // kills a game a failed check left running
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
};

// Lets the first wave's sound (half a second) end: the file runs on past it.
std::size_t afterTheFirstWave(const std::string &wav)
{
    waveout::Samples out;
    EXPECT_TRUE(waveout::read(wav, out));
    return out.frames() + 7 * kTenthSecond;
}

} // namespace

TEST_F(SoundGame, AShotSoundsWithinATenthOfASecondOfTheRelease)
{
    start(true, {});
    const std::size_t quietFrom = afterTheFirstWave(wav);
    upTo(quietFrom + 3 * kTenthSecond);

    const std::size_t released = fire();
    const std::size_t taken = takenAt();
    waveout::Samples out;
    const long loud = waveout::waitForLoud(wav, released, kLoud, kWaitMs, out);
    ASSERT_GE(loud, 0) << "no sound after the shot";
    EXPECT_EQ(out.peak(quietFrom, released), 0) << "the game was quiet before it";
    EXPECT_LT(std::size_t(loud), taken + kTenthSecond)
        << "the shot sounded " << (loud - long(taken)) * 1000 / waveout::RATE
        << " ms after the game took the release";

    testproc::Result r = quit();
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    // The device was closed at exit: the file's data size is filled in.
    ASSERT_TRUE(waveout::read(wav, out));
    EXPECT_EQ(out.dataSize, out.data.size() * 2);
}

TEST_F(SoundGame, MuteSilencesTheGameAndMTurnsTheSoundOnAndOff)
{
    start(true, {"--mute"});
    // The first wave and a shot, muted.
    const std::size_t shot = fire();
    waveout::Samples out = upTo(shot + 5 * kTenthSecond);
    EXPECT_EQ(out.peak(0, out.frames()), 0) << "silence from the start";

    x.key("m");
    const std::size_t heard = fire();
    const std::size_t taken = takenAt();
    const long loud = waveout::waitForLoud(wav, heard, kLoud, kWaitMs, out);
    ASSERT_GE(loud, 0) << "no sound after m";
    EXPECT_LT(std::size_t(loud), taken + kTenthSecond);

    // The shot's sound lasts a quarter of a second at most.
    upTo(heard + 4 * kTenthSecond);
    x.key("m");
    const std::size_t again = fire();
    out = upTo(again + 5 * kTenthSecond);
    EXPECT_EQ(out.peak(again, out.frames()), 0) << "silent after the second m";

    EXPECT_EQ(quit().exitStatus, 0);
}

TEST_F(SoundGame, WithoutADeviceOneLineSaysSoAndTheGamePlaysOn)
{
    start(false, {});
    fire();
    // A frame has played the shot's event, for a sound that has no device.
    ASSERT_TRUE(gamescreen::inputTaken(x, kWaitMs));
    testproc::Result r = quit();
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "fortress: no audio device: playing silent\n");
    EXPECT_FALSE(std::filesystem::exists(wav));
}

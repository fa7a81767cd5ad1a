// The sound module heard through OpenAL Soft's wave-file output: a hit in a real world sounds
// at once, and a sound comes from where it happens as the eye turns.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/sound.h"
#include "physics/factories.h"
#include "tests/app/wave_output.h"
#include "tests/game/game_world.h"

namespace {

const int kLoud = 1000;       // a sample above this is a sound playing (16-bit)
const int kWaitMs = 10000;    // for the mixer to write what a check needs
const std::size_t kTenthSecond = waveout::RATE / 10;

// OpenAL reads its configuration once per process, at the first device opened: every device
// of this program writes to the one file, overwriting it when it opens.
class WaveFolder : public ::testing::Environment {
public:
    std::string folder = waveout::makeTempFolder();
    std::string wav = folder + "/out.wav";
    void SetUp() override
    {
        const std::string conf = folder + "/alsoft.conf";
        if (folder.empty() || !waveout::writeConfig(conf, wav))
            wav.clear();
        setenv("ALSOFT_CONF", conf.c_str(), 1);
    }
    void TearDown() override
    {
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
};
WaveFolder *const gWaveFolder =
    static_cast<WaveFolder *>(::testing::AddGlobalTestEnvironment(new WaveFolder));

const std::string &wavPath()
{
    return gWaveFolder->wav;
}

// Opens the sound on the wave file and waits until the mixer writes.
void openSound(waveout::Samples &out)
{
    ASSERT_FALSE(wavPath().empty());
    ASSERT_TRUE(initSound(false));
    ASSERT_TRUE(waveout::waitForFrames(wavPath(), kTenthSecond, kWaitMs, out));
    ASSERT_EQ(out.rate, waveout::RATE);
    ASSERT_EQ(out.channels, 2);
}

class SoundInPlay : public GameWorld {
protected:
    void TearDown() override
    {
        shutdownSound();
        GameWorld::TearDown();
    }
};

} // namespace

TEST_F(SoundInPlay, AHitInTheWorldSoundsWithinATenthOfASecond)
{
    waveout::Samples out;
    openSound(out);
    gWaveTimer = 600; // no wave, and no sound of one, in this test's ticks
    NxActor *enemy = createSphereActor(NxVec3(0, 1, -15), 1, 5, 2);
    enemy->setGroup(ACTOR_GROUP_ENEMY);
    NxActor *shot = createSphereActor(NxVec3(0, 1, -13.95f), 0.1f, 0.5f, 1);
    shot->setGroup(ACTOR_GROUP_PROJECTILE);

    // Frames as the game runs them: a tick, then the tick's events to the sound.
    bool hit = false;
    std::size_t playedAt = 0;
    for (int tick = 0; tick < 60 && !hit; ++tick) {
        stepPhysics();
        const std::vector<GameEvent> events = takeGameEvents();
        for (const GameEvent &e : events)
            hit = hit || e.kind == GameEventKind::hit;
        ASSERT_TRUE(waveout::read(wavPath(), out));
        playedAt = out.frames();
        playGameSounds(events);
    }
    ASSERT_TRUE(hit);
    EXPECT_LE(out.peak(0, playedAt), 0) << "silent before the hit";
    const long loud = waveout::waitForLoud(wavPath(), playedAt, kLoud, kWaitMs, out);
    ASSERT_GE(loud, 0);
    EXPECT_LT(std::size_t(loud) - playedAt, kTenthSecond);
}

TEST(Sound, ComesFromWhereItHappensAsTheEyeTurns)
{
    struct Case {
        float yaw, pitch; // degrees, of the shown player
        NxVec3 at;
        int louder;       // 0 left, 1 right
        int shown = 0;    // the local player; the ones before it face the other way
    };
    const Case cases[] = {
        {0, 360, NxVec3(-10, 0, 0), 0},
        {0, 360, NxVec3(10, 0, 0), 1},
        {180, 360, NxVec3(-10, 0, 0), 1},
        {90, 360, NxVec3(0, 0, -10), 0},  // looking along +x, -z is on the left
        {270, 330, NxVec3(0, 0, -10), 1}, // looking along -x and up
        {90, 360, NxVec3(0, 0, -10), 0, 1}, // a joiner hears with its own ears, not the host's
    };
    waveout::Samples out;
    openSound(out);
    for (const Case &c : cases) {
        gPlayerCount = c.shown + 1;
        gLocalPlayer = c.shown;
        for (int i = 0; i <= c.shown; ++i) {
            Player &p = gPlayers[i];
            p.eye[0] = p.eye[1] = p.eye[2] = 0;
            p.yaw = i == c.shown ? c.yaw : c.yaw + 180;
            p.pitch = c.pitch;
        }
        ASSERT_TRUE(waveout::read(wavPath(), out));
        const std::size_t from = out.frames();
        playGameSounds({GameEvent{GameEventKind::hit, c.at, 1}});
        // The hit lasts 0.35 s; half a second more holds all of it and the mixer's delay.
        const std::size_t to = from + 5 * kTenthSecond;
        ASSERT_TRUE(waveout::waitForFrames(wavPath(), to + 2 * kTenthSecond, kWaitMs, out));
        const double left = out.energy(0, from, to), right = out.energy(1, from, to);
        const double louder = c.louder == 0 ? left : right, quieter = c.louder == 0 ? right : left;
        EXPECT_GT(out.peak(from, to), kLoud) << c.yaw;
        EXPECT_GT(louder, 10 * quieter)
            << "yaw " << c.yaw << " player " << c.shown << " left " << left << " right " << right;
        EXPECT_EQ(out.peak(to, to + 2 * kTenthSecond), 0) << "the sound has ended";
    }
    gPlayerCount = 1;
    gLocalPlayer = 0;
    shutdownSound();
}

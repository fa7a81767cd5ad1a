// The rules seen through recorded games played again tick by tick: a charged shot bounces off a
// model, the waves come from the recording's seed, and a shot aimed at an enemy scores. What a
// game does depends on its input alone, never on the clock.
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <vector>

#include "tests/game/replay_world.h"

namespace {

using S = TickScript;

// A recording's start: the waves' seed and, when given, the crate standing on the ground 20
// units ahead of the fortress's middle, the far side of a walk to its front edge.
RecordingHeader header(std::uint32_t seed, bool crate)
{
    RecordingHeader h;
    h.seed = seed;
    if (crate)
        h.models.push_back(recordedModel(crateModelPath(), true, NxVec3(0, 1.5f, -20)));
    return h;
}

// Each enemy as it stands: where, and how large.
using EnemyList = std::vector<std::tuple<float, float, float, float>>;

// How a bouncy shot fired at the crate's face fared.
struct ShotPath {
    bool fired = false;
    float startSpeed = 0; ///< along -z, the tick after the release
    float farthest = 0;   ///< the least z it reached
    float comingBack = 0; ///< the most +z speed it had once past z = -18
};

} // namespace

class ReplayedRules : public ReplayWorld {
protected:
    // Sixteen steps to the front edge, the bouncy projectile, the button held for the given
    // number of ticks, then released: the shot leaves straight ahead, 15 degrees down, toward
    // the crate's face 13.7 units out; then two seconds of play.
    ShotPath shootAtTheCrate(int chargeTicks, bool crate)
    {
        TickScript script;
        script.tick(S::keys('w', 16)).tick({S::key('v'), S::press()}).idle(chargeTicks - 1);
        script.tick({S::release()}).idle(120);
        const std::uint64_t released = std::uint64_t(chargeTicks) + 2;
        ShotPath path;
        replay(recorded(header(5, crate), script.ticks()), [&](std::uint64_t tick) {
            if (tick < released)
                return;
            NxActor *shot = newestOfGroup(ACTOR_GROUP_PROJECTILE); // none once it hits an enemy
            if (!shot)
                return;
            const NxVec3 p = shot->getGlobalPosition(), v = shot->getLinearVelocity();
            if (tick == released) {
                path.fired = true;
                path.startSpeed = -v.z;
                EXPECT_NEAR(p.x, 0, 1e-3);
            }
            path.farthest = std::min(path.farthest, p.z);
            if (path.farthest < -18) // the crate's face stands at z = -18.5
                path.comingBack = std::max(path.comingBack, v.z);
        });
        return path;
    }
};

TEST_F(ReplayedRules, AChargedShotBouncesBackOffAModel)
{
    // A third of a second's charge: 33 units a second.
    for (bool crate : {true, false}) {
        SCOPED_TRACE(crate ? "with the crate" : "without it");
        const ShotPath path = shootAtTheCrate(20, crate);
        ASSERT_TRUE(path.fired);
        EXPECT_GT(path.startSpeed, 30);
        if (crate) {
            EXPECT_LT(path.farthest, -18.0f); // it got there
            EXPECT_GT(path.farthest, -18.5f); // and no farther
            EXPECT_GT(path.comingBack, 5.0f);
        } else {
            EXPECT_LT(path.farthest, -30.0f); // on and away
            EXPECT_LE(path.comingBack, 0.0f);
        }
    }
}

TEST_F(ReplayedRules, WavesComeFromTheRecordedSeed)
{
    // Nothing but time passes: the waves come at ticks 1 and 602.
    TickScript script;
    script.idle(602);
    auto enemies = [&] {
        EnemyList list;
        for (NxActor *e : actorsOfGroup(ACTOR_GROUP_ENEMY)) {
            const NxVec3 p = e->getGlobalPosition();
            list.emplace_back(p.x, p.y, p.z, e->getShapes()[0]->isSphere()->getRadius());
        }
        return list;
    };
    struct Game {
        EnemyList first, beforeSecond, second;
        int ammo = 0;
        std::string line;
    };
    auto play = [&](std::uint32_t seed) {
        Game g;
        g.line = replay(recorded(header(seed, false), script.ticks()), [&](std::uint64_t tick) {
            if (tick == 1)
                g.first = enemies();
            if (tick == 601)
                g.beforeSecond = enemies();
        });
        g.second = enemies();
        g.ammo = gAmmo;
        return g;
    };

    const Game a = play(7), again = play(7), other = play(8);
    for (const Game *g : {&a, &other}) {
        EXPECT_FALSE(g->first.empty());
        EXPECT_EQ(g->beforeSecond.size(), g->first.size()); // none came, none reached the fortress
        EXPECT_GT(g->second.size(), g->first.size());
        EXPECT_EQ(g->ammo, 20);
    }
    EXPECT_EQ(again.first, a.first);
    EXPECT_EQ(again.second, a.second);
    EXPECT_EQ(again.line, a.line);
    EXPECT_NE(other.first, a.first);
    EXPECT_NE(other.line, a.line);
}

TEST_F(ReplayedRules, AGameBegunAfterAnotherEndsAsItWouldAlone)
{
    // Three waves, shots of three projectile types with the crate on the field, walking, and
    // an end that leaves the game paused with a button held: the second game begins where the
    // first left all of it.
    RecordingHeader h = header(11, true);
    h.sensitivity = 1.7f;
    h.invertY = true;
    TickScript script;
    script.idle(5).tick({S::turn(30, -20), S::key('x'), S::press(0)}).idle(50).tick({S::release(0)});
    script.tick(S::keys('w', 4)).idle(600);
    script.tick({S::turn(-60, 10), S::key('c'), S::press(2)}).idle(20).tick({S::release(2)});
    script.tick(S::keys('d', 3)).idle(600);
    script.tick({S::key('v'), S::press(1), S::key('p')}).idle(10);
    const Recording recording = recorded(h, script.ticks());

    // The player as the game left them, beside its summary line.
    auto played = [&] {
        const std::string line = replay(recording);
        char player[200];
        std::snprintf(player, sizeof player, " eye %g %g %g view %g %g type %d held %u shot %g %d paused %d",
                      gCameraPos[0], gCameraPos[1], gCameraPos[2], gYaw, gPitch, gProjectileType,
                      gPlayer.buttonsHeld, gShotPower, int(gCharging), int(gPaused));
        return line + player;
    };
    const std::string first = played();
    EXPECT_NE(first.find("paused 1"), std::string::npos) << first;
    EXPECT_NE(first.find(" ammo 23 "), std::string::npos) << first; // three waves, two shots
    EXPECT_EQ(played(), first);
}

TEST_F(ReplayedRules, AShotAimedAtAnEnemyScoresAndItsReplayScoresAlike)
{
    // Played live: the button is held from the second tick (a full charge after a second);
    // once the first wave's first enemy has rolled within 25 units of the eye, the view turns
    // to it, leading it by the shot's flight, and the button comes up. Every tick's input is
    // kept as it is played.
    const RecordingHeader start = header(11, false);
    begin(start);
    TickScript played;
    auto play = [&](std::vector<InputEvent> events) {
        played.tick(events);
        runTick(played.ticks().back());
        gGameEvents.clear();
    };
    play({});
    ASSERT_FALSE(actorsOfGroup(ACTOR_GROUP_ENEMY).empty());
    NxActor *target = actorsOfGroup(ACTOR_GROUP_ENEMY).front();
    play({S::press()});
    const NxVec3 eye(gCameraPos[0], gCameraPos[1], gCameraPos[2]);
    auto horizontal = [&](const NxVec3 &p) { return std::hypot(p.x - eye.x, p.z - eye.z); };
    auto near = [&] { return horizontal(target->getGlobalPosition()) <= 25; };
    for (int tick = 0; tick < 60 * 30 && !near(); ++tick)
        play({});
    ASSERT_TRUE(near());
    ASSERT_EQ(gShotPower, SHOT_MAX_CHARGE);
    ASSERT_EQ(gDamage, 0);
    const int ammo = gAmmo, points = gPoints;
    // A full charge sends the shot off at 100 units a second along the ground.
    const NxVec3 p = target->getGlobalPosition();
    const float flight = horizontal(p) / 100.0f;
    const NxVec3 aim = p + target->getLinearVelocity() * flight;
    const double degrees = 180 / 3.14159265358979;
    const double yaw = std::atan2(aim.x - eye.x, -(aim.z - eye.z)) * degrees;
    const double pitch = 360 + std::asin((eye.y - aim.y) / horizontal(aim)) * degrees;
    const int right = int(std::lround((yaw - gYaw) / gPlayer.lookSensitivity));
    const int down = int(std::lround((pitch - gPitch) / gPlayer.lookSensitivity));
    play({S::turn(right, down), S::release()});
    EXPECT_EQ(gAmmo, ammo - 1);
    for (int tick = 0; tick < 60 && gPoints == points; ++tick)
        play({});
    EXPECT_EQ(gPoints, points + 1);
    EXPECT_EQ(gAmmo, ammo - 1 + 5);
    EXPECT_EQ(gDamage, 0);
    const std::string live = gameSummaryLine();

    // The recorded game replayed in a fresh world scores the same hit.
    EXPECT_EQ(replay(recorded(start, played.ticks())), live);
    EXPECT_EQ(gPoints, points + 1);
}

// At the most sensitive look a recording may bring, the largest turns a file can hold throw the
// view round and round, yet the eye, a walk, a shot and every body stay finite numbers.
TEST_F(ReplayedRules, AtTheMostSensitiveLookEverythingStaysFinite)
{
    RecordingHeader start = header(3, true);
    start.sensitivity = LOOK_SENSITIVITY_MAX;
    const std::int32_t most = std::numeric_limits<std::int32_t>::max();
    const std::vector<InputEvent> wildTurns(1000, S::turn(most, -most));
    TickScript script;
    script.tick(wildTurns).tick(wildTurns).tick({S::key('w'), S::key('d'), S::press()}).idle(30);
    script.tick({S::turn(-most, most), S::key('s'), S::key('a'), S::release()}).idle(120);
    int checked = 0;
    auto finite = [](const NxVec3 &v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    };
    replay(recorded(start, script.ticks()), [&](std::uint64_t tick) {
        ASSERT_TRUE(finite(NxVec3(gCameraPos[0], gCameraPos[1], gCameraPos[2]))) << tick;
        ASSERT_TRUE(std::isfinite(gYaw) && std::isfinite(gPitch)) << tick;
        NxActor **actors = gScene->getActors();
        for (NxU32 i = 0; i < gScene->getNbActors(); ++i) {
            const NxQuat q = actors[i]->getGlobalOrientationQuat();
            ASSERT_TRUE(finite(actors[i]->getGlobalPosition()) &&
                        finite(actors[i]->getLinearVelocity()) &&
                        finite(actors[i]->getAngularVelocity()) && std::isfinite(q.x) &&
                        std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w))
                << "actor " << i << " at tick " << tick;
        }
        ++checked;
    });
    EXPECT_EQ(checked, 154);
    EXPECT_EQ(gAmmo, 10 + 5 - 1); // the first wave's rounds, one shot
    EXPECT_GT(std::fabs(gYaw), 4e14f); // 1999 turns of 2^31 pixels, 100 degrees each
}

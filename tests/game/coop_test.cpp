// A game played together in one process: each player's input moves, turns and fires that
// player alone, from their own corner; the hit is the shooter's, p pauses everyone and says who,
// and a player who leaves takes their held shot with them while the game goes on.
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "game/events.h"
#include "game/player.h"
#include "game/recording.h"
#include "game/replay.h"
#include "game/tick.h"
#include "physics/factories.h"
#include "tests/game/game_world.h"

namespace {

const double kDegrees = 180 / 3.14159265358979;

InputEvent turn(int right, int down) { return {InputKind::turn, right, down}; }
InputEvent key(char k) { return {InputKind::key, k, 0}; }
InputEvent press() { return {InputKind::press, 0, 0}; }
InputEvent release() { return {InputKind::release, 0, 0}; }

GameSetup playersSetup(int count)
{
    GameSetup setup;
    setup.seed = 5;
    const char *names[] = {"Ana", "Bo", "Zoë", "Dee"};
    for (int i = 0; i < count; ++i)
        setup.players.push_back(PlayerSetup{names[i], 0.25f * float(i + 1), i == 2});
    return setup;
}

NxVec3 eyeOf(int player)
{
    const Player &p = gPlayers[player];
    return NxVec3(p.eye[0], p.eye[1], p.eye[2]);
}

class TwoPlayers : public GameWorld {
protected:
    void SetUp() override
    {
        GameWorld::SetUp();
        ASSERT_EQ(resetGame(playersSetup(2)), "");
        gSpawnChance = -1; // the waves bring nobody: the tests place their own enemies
    }

    // One tick of the two players' inputs; the events it posted are added to events.
    void tick(std::vector<InputEvent> first, std::vector<InputEvent> second)
    {
        runPlayersTick({TickInput{std::move(first)}, TickInput{std::move(second)}});
        for (const GameEvent &e : takeGameEvents())
            events.push_back(e);
    }
    void idle(int ticks)
    {
        for (int i = 0; i < ticks; ++i)
            tick({}, {});
    }
    std::vector<GameEvent> eventsOf(GameEventKind kind) const
    {
        std::vector<GameEvent> found;
        for (const GameEvent &e : events)
            if (e.kind == kind)
                found.push_back(e);
        return found;
    }

    std::vector<GameEvent> events;
};

using PlayersTogether = GameWorld;

} // namespace

// Each player at a corner of the top, a little inside it, at the eye height of a player alone,
// looking out over that corner, with their own look options; alone, the player stays in the
// middle.
TEST_F(PlayersTogether, PlayersStartAtTheCornersOfTheTopLookingOutOverThem)
{
    ASSERT_FLOAT_EQ(gCameraPos[1], 4.8f);
    for (int count = 2; count <= MAX_PLAYERS; ++count) {
        SCOPED_TRACE(count);
        ASSERT_EQ(resetGame(playersSetup(count)), "");
        ASSERT_EQ(gPlayerCount, count);
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            const Player &p = gPlayers[i];
            EXPECT_FLOAT_EQ(std::fabs(p.eye[0]), 4.5f);
            EXPECT_FLOAT_EQ(std::fabs(p.eye[2]), 4.5f);
            EXPECT_FLOAT_EQ(p.eye[1], 4.8f);
            EXPECT_FALSE(isMoveBlocked(p.eye[0], p.eye[2]));
            // Forward (sin yaw, -cos yaw) points out over the corner, halfway between its edges.
            const float outX = std::sin(p.yaw / float(kDegrees)), outZ = -std::cos(p.yaw / float(kDegrees));
            EXPECT_NEAR(outX * p.eye[0] / 4.5f, std::sqrt(0.5f), 1e-5);
            EXPECT_NEAR(outZ * p.eye[2] / 4.5f, std::sqrt(0.5f), 1e-5);
            EXPECT_FLOAT_EQ(p.lookSensitivity, 0.25f * float(i + 1));
            EXPECT_EQ(p.invertLook, i == 2);
            EXPECT_TRUE(p.present);
            for (int j = 0; j < i; ++j)
                EXPECT_FALSE(p.eye[0] == gPlayers[j].eye[0] && p.eye[2] == gPlayers[j].eye[2]) << j;
        }
    }
    ASSERT_EQ(resetGame(GameSetup()), "");
    EXPECT_EQ(gPlayerCount, 1);
    EXPECT_EQ(eyeOf(0), NxVec3(0, 4.8f, 0));
    EXPECT_EQ(gYaw, 0);
}

// Player 1 turns, charges and fires at an enemy resting in their view while player 0 does
// nothing: the shot leaves player 1's eye along player 1's view, costs the team's round, and the
// hit is player 1's.
TEST_F(TwoPlayers, TheShotLeavesTheShootersEyeAlongTheirViewAndTheHitIsTheirs)
{
    const NxVec3 eye = eyeOf(1);
    const float yaw = gPlayers[1].yaw + 40 * 0.5f; // 40 pixels right at 0.5 degrees a pixel
    // At the starting pitch (15 degrees down) a full-charge shot falls 2.8 units, from the eye
    // to the middle of an enemy of radius 2 on the ground, in 2.8 / sin 15 units along the ground.
    const float reach = 2.8f / std::sin(15 / float(kDegrees));
    NxActor *enemy = createSphereActor(
        NxVec3(eye.x + reach * std::sin(yaw / float(kDegrees)), 2,
               eye.z - reach * std::cos(yaw / float(kDegrees))),
        2, 5, 2);
    ASSERT_NE(enemy, nullptr);
    enemy->setGroup(ACTOR_GROUP_ENEMY);
    const Player before = gPlayers[0];

    tick({}, {turn(40, 0), press()});
    EXPECT_FLOAT_EQ(gPlayers[1].yaw, yaw);
    idle(60);
    EXPECT_EQ(gPlayers[1].shotPower, SHOT_MAX_CHARGE);
    EXPECT_EQ(gPlayers[0].shotPower, 0);
    const int ammo = gAmmo;
    tick({}, {release()});
    EXPECT_EQ(gAmmo, ammo - 1);
    const std::vector<GameEvent> shots = eventsOf(GameEventKind::shot);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].player, 1);
    EXPECT_EQ(shots[0].position, eye);
    const std::vector<NxActor *> projectiles = actorsOfGroup(ACTOR_GROUP_PROJECTILE);
    ASSERT_EQ(projectiles.size(), 1u);
    // After one step: 3000 along (sin yaw, -sin 15, -cos yaw) / 0.5 kg over 1/60 s.
    const NxVec3 v = projectiles[0]->getLinearVelocity();
    EXPECT_NEAR(v.x, 100 * std::sin(yaw / kDegrees), 0.01);
    EXPECT_NEAR(v.z, -100 * std::cos(yaw / kDegrees), 0.01);

    for (int i = 0; i < 60 && gPoints == 0; ++i)
        idle(1);
    EXPECT_EQ(gPoints, 1);
    EXPECT_EQ(gPlayers[1].hits, 1);
    EXPECT_EQ(gPlayers[0].hits, 0);
    const std::vector<GameEvent> hits = eventsOf(GameEventKind::hit);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].player, 1);
    // Player 0 stood still throughout.
    EXPECT_EQ(eyeOf(0), NxVec3(before.eye[0], before.eye[1], before.eye[2]));
    EXPECT_EQ(gPlayers[0].yaw, before.yaw);
    EXPECT_EQ(gPlayers[0].pitch, before.pitch);
}

TEST_F(TwoPlayers, EachPlayersKeysMoveAndArmThatPlayerOnly)
{
    const NxVec3 first = eyeOf(0), second = eyeOf(1);
    tick({key('x')}, {key('w'), key('v'), turn(0, -20)});
    EXPECT_EQ(gPlayers[0].projectileType, 2);
    EXPECT_EQ(gPlayers[1].projectileType, 4);
    EXPECT_EQ(eyeOf(0), first);
    // Player 1 steps 0.3 forward, out toward their corner and still on the top.
    EXPECT_NEAR((eyeOf(1) - second).magnitude(), 0.3f, 1e-5);
    EXPECT_FLOAT_EQ(gPlayers[1].pitch, 375 - 20 * 0.5f);
    EXPECT_FLOAT_EQ(gPlayers[0].pitch, 375);
    // Both fire in one tick: two shots, each from its own eye, two rounds.
    const int ammo = gAmmo;
    tick({press()}, {press()});
    tick({release()}, {release()});
    EXPECT_EQ(gAmmo, ammo - 2);
    const std::vector<GameEvent> shots = eventsOf(GameEventKind::shot);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0].player, 0);
    EXPECT_EQ(shots[0].position, eyeOf(0));
    EXPECT_EQ(shots[1].player, 1);
    EXPECT_EQ(shots[1].position, eyeOf(1));
    // Out of the team's ammunition, the click is the one who clicked.
    gAmmo = 0;
    tick({}, {press()});
    tick({}, {release()});
    const std::vector<GameEvent> clicks = eventsOf(GameEventKind::emptyClick);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].player, 1);
    EXPECT_EQ(clicks[0].position, eyeOf(1));
}

TEST_F(TwoPlayers, PByAnyPlayerPausesEveryoneAndSaysWho)
{
    EXPECT_EQ(gPausedBy, -1);
    tick({}, {key('p')});
    EXPECT_TRUE(gPaused);
    EXPECT_EQ(gPausedBy, 1);
    // Paused: nobody walks, the world waits, the view still turns.
    const NxVec3 eye = eyeOf(0);
    const int timer = gWaveTimer;
    tick({key('w'), turn(10, 0)}, {});
    EXPECT_EQ(eyeOf(0), eye);
    EXPECT_EQ(gWaveTimer, timer);
    EXPECT_FLOAT_EQ(gPlayers[0].yaw, 315 + 10 * 0.25f);
    // The other player resumes.
    tick({key('p')}, {});
    EXPECT_FALSE(gPaused);
    EXPECT_EQ(gPausedBy, -1);
    tick({key('p')}, {});
    EXPECT_EQ(gPausedBy, 0);
}

// A player leaves holding a charged shot, by playerLeaves or by the leave their input brings (as
// a replay has it): nothing is fired, their later input does nothing, and the other plays on.
TEST_F(TwoPlayers, APlayerWhoLeavesMidChargeFiresNothingAndTheGameGoesOn)
{
    for (bool byInput : {false, true}) {
        SCOPED_TRACE(byInput ? "leave in the input" : "playerLeaves");
        ASSERT_EQ(resetGame(playersSetup(2)), "");
        gSpawnChance = -1;
        events.clear();
        tick({}, {press()});
        idle(30);
        ASSERT_GT(gPlayers[1].shotPower, 0);
        const int ammo = gAmmo;
        std::vector<TickInput> inputs(2);
        inputs[1].events = {release()}; // a release in the tick of leaving never fires
        if (byInput)
            markLeaving(inputs, {1});
        else
            playerLeaves(1);
        runPlayersTick(inputs);
        const Player &gone = gPlayers[1];
        EXPECT_FALSE(gone.present);
        EXPECT_EQ(gone.buttonsHeld, 0u);
        EXPECT_EQ(gone.shotPower, 0);
        EXPECT_FALSE(gone.charging);
        const float yaw = gone.yaw;
        tick({}, {turn(50, 0), press()});
        tick({}, {release(), key('p')});
        EXPECT_EQ(gone.yaw, yaw);
        EXPECT_FALSE(gPaused);
        EXPECT_TRUE(actorsOfGroup(ACTOR_GROUP_PROJECTILE).empty());
        EXPECT_TRUE(eventsOf(GameEventKind::shot).empty());
        EXPECT_TRUE(eventsOf(GameEventKind::emptyClick).empty());
        EXPECT_EQ(gAmmo, ammo);
        // The game goes on for the one who stayed.
        tick({press()}, {});
        tick({release()}, {});
        EXPECT_EQ(actorsOfGroup(ACTOR_GROUP_PROJECTILE).size(), 1u);
        EXPECT_EQ(gAmmo, ammo - 1);
    }
}

// Played together, the hash tells the players apart (where each stands and looks, the charge);
// alone, it is the world's alone, as it always was.
TEST_F(PlayersTogether, TheStateHashHoldsThePlayersOnlyInAGamePlayedTogether)
{
    const std::uint64_t alone = gameStateHash();
    turnViewBy(30, 10);
    applyPlayerKey('w');
    EXPECT_EQ(gameStateHash(), alone);

    ASSERT_EQ(resetGame(playersSetup(2)), "");
    const std::uint64_t together = gameStateHash();
    turnViewBy(gPlayers[1], 30, 0);
    const std::uint64_t turned = gameStateHash();
    EXPECT_NE(turned, together);
    onGameButton(gPlayers[0], GameButton::left, true);
    chargeShot(gPlayers[0]);
    EXPECT_NE(gameStateHash(), turned);
    // A player who left is out of it.
    ASSERT_EQ(resetGame(playersSetup(2)), "");
    playerLeaves(1);
    const std::uint64_t withoutSecond = gameStateHash();
    turnViewBy(gPlayers[1], 30, 0);
    EXPECT_EQ(gameStateHash(), withoutSecond);
}

// The turn, in pixels, that points the player's view at where the enemy will be when a
// full-charge shot (100 units a second along the ground) gets there.
InputEvent aimAt(const Player &p, const NxActor &enemy)
{
    const NxVec3 eye(p.eye[0], p.eye[1], p.eye[2]);
    auto horizontal = [&](const NxVec3 &q) { return std::hypot(q.x - eye.x, q.z - eye.z); };
    const NxVec3 aim = enemy.getGlobalPosition() +
                       enemy.getLinearVelocity() * (horizontal(enemy.getGlobalPosition()) / 100.0f);
    const double yaw = std::atan2(aim.x - eye.x, -(aim.z - eye.z)) * kDegrees;
    const double pitch = 360 + std::asin((eye.y - aim.y) / horizontal(aim)) * kDegrees;
    const double right = std::remainder(yaw - p.yaw, 360.0) / p.lookSensitivity;
    const double down = (pitch - p.pitch) / p.lookSensitivity * (p.invertLook ? -1 : 1);
    return turn(int(std::lround(right)), int(std::lround(down)));
}

// Three players play together, recorded as they play: each holds a charged shot and fires it at
// the nearest enemy in turn, one pauses and another resumes, one leaves mid-charge. The
// recording replayed with no window, from a fresh world, ends on the line the game ended on,
// each player with their own hits.
TEST_F(PlayersTogether, AGamePlayedTogetherRecordedAndReplayedEndsOnTheSameLine)
{
    RecordingHeader header;
    header.seed = 21;
    header.players = playersSetup(3).players;
    header.localPlayer = 1;
    const std::string path = std::string(FORTRESS_BINARY_DIR) + "/coop_test_played.rec";
    RecordingWriter writer([] { return 0.0; });
    std::string error;
    ASSERT_TRUE(writer.open(path, header, error)) << error;
    ASSERT_EQ(resetGame(header), "");

    const int kLeaving = 1, kLeavesAt = 1630, kTicks = 3000;
    for (int t = 0; t < kTicks; ++t) {
        std::vector<TickInput> inputs(3);
        auto add = [&](int player, InputEvent e) { inputs[std::size_t(player)].events.push_back(e); };
        if (t < 300 && t % 5 == 0)
            add(0, turn(3, t % 10 == 0 ? 1 : -1));
        if (t == 10)
            add(2, key('x'));
        if (t == 50)
            add(1, key('w'));
        if (t == 300)
            add(2, key('p'));
        if (t == 360)
            add(0, key('p'));
        // From tick 400 every 40th tick a player in turn fires at the nearest enemy.
        const int shooter = (t / 40) % 3;
        const Player &p = gPlayers[shooter];
        if (t >= 400 && t % 40 == 0 && p.present && p.shotPower == SHOT_MAX_CHARGE) {
            const NxActor *nearest = nullptr;
            float best = 45;
            for (NxActor *enemy : actorsOfGroup(ACTOR_GROUP_ENEMY)) {
                const NxVec3 q = enemy->getGlobalPosition();
                const float d = std::hypot(q.x - p.eye[0], q.z - p.eye[2]);
                if (d < best)
                    best = d, nearest = enemy;
            }
            if (nearest) {
                add(shooter, aimAt(p, *nearest));
                add(shooter, release());
            }
        }
        for (int i = 0; i < 3; ++i)
            if (t >= 100 && gPlayers[i].present && !gPlayers[i].charging && inputs[std::size_t(i)].events.empty())
                add(i, press());
        if (t == kLeavesAt) {
            EXPECT_GT(gPlayers[kLeaving].shotPower, 0);
            markLeaving(inputs, {kLeaving});
        }
        if (t > kLeavesAt)
            inputs[kLeaving].events.clear(); // what a player who left sends: nothing
        runPlayersTick(inputs);
        gGameEvents.clear();
        ASSERT_TRUE(writer.writePlayersTick(inputs)) << writer.error();
        if (t == 300) {
            EXPECT_EQ(gPausedBy, 2);
        }
    }
    ASSERT_TRUE(writer.close()) << writer.error();
    const std::string live = gameSummaryLine();
    int liveHits[3];
    for (int i = 0; i < 3; ++i)
        liveHits[i] = gPlayers[i].hits;
    EXPECT_FALSE(gPlayers[kLeaving].present);
    EXPECT_NE(live.find("ticks 3000 "), std::string::npos) << live;
    // Every hit is someone's: each player scored, and the team's points are theirs less the
    // enemies that reached the fortress.
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(liveHits[i], 0) << i;
    EXPECT_EQ(liveHits[0] + liveHits[1] + liveHits[2], gPoints + gDamage / 10);

    Recording recording;
    ASSERT_TRUE(readRecording(path, recording, error)) << error;
    std::remove(path.c_str());
    ASSERT_EQ(recording.gameTicks(), std::uint64_t(kTicks));
    EXPECT_EQ(replayToEnd(recording, nullptr, error), live);
    EXPECT_EQ(error, "");
    EXPECT_EQ(gLocalPlayer, 1);
    EXPECT_FALSE(gPlayers[kLeaving].present);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(gPlayers[i].hits, liveHits[i]) << i;
}

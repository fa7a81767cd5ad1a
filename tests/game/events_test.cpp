// What the rules post as events, with their place and strength: a table of things a player does
// or meets, each in a fresh world, and the events the frame then takes.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "game/events.h"
#include "physics/factories.h"
#include "tests/game/game_world.h"

namespace {

// The eye of a fresh game, which the shot and emptyClick cases expect as the place of their event.
// It is 4.8 above the ground the spheres rest on, so a centre at height 2 lies 2.8 below it.
const NxVec3 kEye(0, 4.8f, 0);

struct Expected {
    GameEventKind kind;
    NxVec3 position;
    float strength = 1;
    float within = 1e-4f; ///< world units the position may be off (where physics moved it)
};

struct Case {
    const char *name;
    std::function<void()> act;
    // A function and not a list, since some places are known or can be worked out only after act,
    // such as gEnemyAt.
    std::function<std::vector<Expected>()> expected; ///< once act has run
    std::function<void()> check = [] {};             ///< anything else the case must leave
};

// Steps until pred holds; false after maxFrames.
bool playUntil(const std::function<bool()> &pred, int maxFrames)
{
    // The test comes after a step, so at least one step runs when maxFrames is positive. A pred
    // that stays false makes this a plain run of maxFrames steps.
    for (int i = 0; i < maxFrames; ++i) {
        stepPhysics();
        if (pred())
            return true;
    }
    return false;
}

NxActor *sphere(NxVec3 at, float radius, float mass, NxActorGroup group)
{
    NxActor *a = createSphereActor(at, radius, mass, 2);
    a->setGroup(group);
    return a;
}

NxContactPair pairOf(NxActor *a, NxActor *b)
{
    // Made by hand, the pair reaches the report without a physics step, so positions stay exact.
    // The cases put the enemy in either place, so the rules must go by group, not by index.
    NxContactPair p;
    p.actors[0] = a;
    p.actors[1] = b;
    return p;
}

void pressAndRelease(int charges)
{
    // The release is what fires. Thirty charges are expected to give 0.5 and seventy exactly 1, so
    // charging past the maximum must not raise the strength further.
    onGameButton(GameButton::left, true);
    for (int i = 0; i < charges; ++i)
        chargeShot();
    onGameButton(GameButton::left, false);
}

std::vector<NxActor *> ofGroup(NxActorGroup group)
{
    std::vector<NxActor *> found;
    for (NxU32 i = 0; i < gScene->getNbActors(); ++i)
        if (gScene->getActors()[i]->getGroup() == group)
            found.push_back(gScene->getActors()[i]);
    return found;
}

// Filled by act before the shot and read by expected afterwards, because the hit removes the enemy
// and its actor can no longer be asked.
NxVec3 gEnemyAt; // where a case's enemy was when the rules saw it

const Case kCases[] = {
    {"a shot at half charge posts shot at the eye with its charge",
     [] { pressAndRelease(30); },
     [] { return std::vector<Expected>{{GameEventKind::shot, kEye, 0.5f}}; },
     [] { EXPECT_EQ(ofGroup(ACTOR_GROUP_PROJECTILE).size(), 1u); }},
    {"a shot at full charge",
     [] { pressAndRelease(70); },
     [] { return std::vector<Expected>{{GameEventKind::shot, kEye, 1}}; }},
    {"a shot with no charge",
     [] { fireProjectile(); },
     [] { return std::vector<Expected>{{GameEventKind::shot, kEye, 0}}; }},
    {"a release without ammunition posts emptyClick and fires nothing",
     [] {
         gAmmo = 0;
         pressAndRelease(10);
     },
     [] { return std::vector<Expected>{{GameEventKind::emptyClick, kEye}}; },
     [] {
         EXPECT_TRUE(ofGroup(ACTOR_GROUP_PROJECTILE).empty());
         EXPECT_EQ(gAmmo, 0);
     }},
    {"a release while paused posts nothing",
     [] {
         // The first release has ammunition and would be a shot, the second has none and would be
         // an emptyClick; paused, neither may post.
         gPaused = true;
         pressAndRelease(10);
         gAmmo = 0;
         onGameButton(GameButton::left, false);
     },
     [] { return std::vector<Expected>{}; }},
    {"a projectile touching an enemy posts hit at the enemy's place",
     [] {
         NxActor *enemy = sphere(NxVec3(3, 1, -20), 1, 5, ACTOR_GROUP_ENEMY);
         NxActor *shot = sphere(NxVec3(3, 1, -18.9f), 0.1f, 0.5f, ACTOR_GROUP_PROJECTILE);
         NxContactPair pair = pairOf(shot, enemy);
         gContactReport.onContactNotify(pair, NX_NOTIFY_ON_START_TOUCH);
     },
     [] { return std::vector<Expected>{{GameEventKind::hit, NxVec3(3, 1, -20)}}; }},
    {"a shot that hits in play posts shot, then hit where the enemy was",
     [] {
         // Keeps waves away during the steps, since a wave would post an event of its own.
         gWaveTimer = 1000000;
         NxActor *enemy = sphere(NxVec3(0, 2, -15), 2, 5, ACTOR_GROUP_ENEMY);
         playUntil([] { return false; }, 60); // it settles on the ground
         // The settled centre is about 2.8 below the eye and 15 away, which makes roughly 10.8
         // degrees down; the radius of 2 leaves room for error.
         gPitch = static_cast<float>(std::asin(2.8 / 15.0) * 180 / 3.1415927);
         gEnemyAt = enemy->getGlobalPosition();
         takeGameEvents();
         onGameButton(GameButton::left, true);
         playUntil([] { return gShotPower >= SHOT_MAX_CHARGE; }, 100);
         onGameButton(GameButton::left, false);
         ASSERT_TRUE(playUntil([] { return gPoints > 0; }, 60));
     },
     [] {
         return std::vector<Expected>{{GameEventKind::shot, kEye, 1},
                                      {GameEventKind::hit, gEnemyAt, 1, 0.5f}};
     }},
    {"an enemy touching the fortress posts enemyReachedFortress at the enemy's place",
     [] {
         NxActor *enemy = sphere(NxVec3(-6, 1, 2), 1, 5, ACTOR_GROUP_ENEMY);
         NxContactPair pair = pairOf(gFortress->actor, enemy);
         gContactReport.onContactNotify(pair, NX_NOTIFY_ON_START_TOUCH);
     },
     [] { return std::vector<Expected>{{GameEventKind::enemyReachedFortress, NxVec3(-6, 1, 2)}}; }},
    {"an enemy pushed from a spawn point reaches the fortress in play",
     [] {
         gWaveTimer = 1000000;
         spawnEnemy(gSpawnPoints[1], 1, 20); // (100, 0, 0)
         ASSERT_TRUE(playUntil([] { return gDamage > 0; }, 60 * 40));
     },
     // Its near side on the fortress's face at x = 5: its centre one radius further out.
     [] { return std::vector<Expected>{{GameEventKind::enemyReachedFortress, NxVec3(6, 1, 0), 1, 0.3f}}; }},
    {"a wave posts wave at the middle of the enemies it spawned",
     [] {
         // expected seeds with the same 7 and repeats the draws of the wave that the first tick of
         // a fresh game brings.
         std::srand(7);
         tickGame();
     },
     [] {
         std::srand(7);
         NxVec3 sum(0, 0, 0);
         int spawned = 0;
         // Copies the wave's use of the generator: one draw per point, where remainders 0 to 50
         // spawn, and a second draw for a point that does. Skipping the second would shift the
         // draws of the points after it.
         for (const NxVec3 &p : gSpawnPoints)
             if (std::rand() % 100 <= 50) {
                 std::rand(); // its radius
                 sum += p;
                 ++spawned;
             }
         EXPECT_GT(spawned, 0);
         EXPECT_EQ(ofGroup(ACTOR_GROUP_ENEMY).size(), std::size_t(spawned));
         return std::vector<Expected>{{GameEventKind::wave, sum * (1.0f / float(spawned))}};
     }},
    {"a wave at every spawn point is centred on the fortress",
     [] {
         // A remainder of 100 is at most 99, so each point passes; -1 in the next case is below
         // every remainder.
         gSpawnChance = 99;
         spawnWave();
     },
     [] { return std::vector<Expected>{{GameEventKind::wave, NxVec3(0, 0, 0)}}; }},
    {"a wave in which no point spawns posts nothing",
     [] {
         gSpawnChance = -1;
         spawnWave();
     },
     [] { return std::vector<Expected>{}; },
     [] { EXPECT_TRUE(ofGroup(ACTOR_GROUP_ENEMY).empty()); }},
    {"two enemies and a projectile: each removal its own event, in the order of the report",
     [] {
         NxActor *e1 = sphere(NxVec3(6, 1, 0), 1, 5, ACTOR_GROUP_ENEMY);
         NxActor *e2 = sphere(NxVec3(0, 1, 30), 1, 5, ACTOR_GROUP_ENEMY);
         NxActor *shot = sphere(NxVec3(0, 1, 28.9f), 0.1f, 0.5f, ACTOR_GROUP_PROJECTILE);
         // Here the fortress is second and the enemy first, the reverse of the single case. The
         // second report removes two actors yet posts one hit.
         NxContactPair first = pairOf(e1, gFortress->actor);
         gContactReport.onContactNotify(first, NX_NOTIFY_ON_START_TOUCH);
         NxContactPair second = pairOf(e2, shot);
         gContactReport.onContactNotify(second, NX_NOTIFY_ON_START_TOUCH);
     },
     [] {
         return std::vector<Expected>{{GameEventKind::enemyReachedFortress, NxVec3(6, 1, 0)},
                                      {GameEventKind::hit, NxVec3(0, 1, 30)}};
     }},
};

} // namespace

class Events : public GameWorld {
protected:
    void restart()
    {
        // The test framework has already set up a world, and its own TearDown frees the last one,
        // so a restart releases first and builds after.
        TearDown();
        SetUp();
        takeGameEvents();
    }
};

TEST_F(Events, TheRulesPostWhatHappensWhereItHappens)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        c.act();
        const std::vector<GameEvent> events = takeGameEvents();
        const std::vector<Expected> expected = c.expected();
        // Fatal, because the loop indexes both lists; a mismatch ends the whole table and later
        // cases do not run.
        ASSERT_EQ(events.size(), expected.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(int(events[i].kind), int(expected[i].kind)) << i;
            EXPECT_NEAR(events[i].position.x, expected[i].position.x, expected[i].within) << i;
            EXPECT_NEAR(events[i].position.y, expected[i].position.y, expected[i].within) << i;
            EXPECT_NEAR(events[i].position.z, expected[i].position.z, expected[i].within) << i;
            EXPECT_FLOAT_EQ(events[i].strength, expected[i].strength) << i;
        }
        c.check();
        // Taken once: the next frame starts with none.
        EXPECT_TRUE(takeGameEvents().empty());
    }
}

TEST_F(Events, UntakenEventsKeepTheNewestThousandAndTwentyFour)
{
    takeGameEvents();
    // The place carries the index: of 0 to 1499 the oldest 476 are dropped, so 476 comes first and
    // 1499 last.
    for (int i = 0; i < 1500; ++i)
        postGameEvent(GameEventKind::shot, NxVec3(float(i), 0, 0), 0.5f);
    const std::vector<GameEvent> events = takeGameEvents();
    ASSERT_EQ(events.size(), 1024u);
    EXPECT_EQ(events.front().position.x, 1500.0f - 1024);
    EXPECT_EQ(events.back().position.x, 1499.0f);
}

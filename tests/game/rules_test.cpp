// Waves, shooting and scoring with a real scene; the random sequence is seeded by the test.
#include <cmath>
#include <cstdlib>

#include "common/gl.h"
#include "physics/factories.h"
#include "tests/game/game_world.h"

using GameRules = GameWorld;

TEST_F(GameRules, InitGameBuildsTheWorld)
{
    const NxVec3 expected[] = {NxVec3(100, 0, 100), NxVec3(100, 0, 0),   NxVec3(100, 0, -100),
                               NxVec3(0, 0, 100),   NxVec3(0, 0, -100),  NxVec3(-100, 0, 100),
                               NxVec3(-100, 0, 0),  NxVec3(-100, 0, -100)};
    ASSERT_EQ(gSpawnPoints.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(gSpawnPoints[i], expected[i]) << i;
    EXPECT_FLOAT_EQ(gCameraPos[0], 0);
    EXPECT_FLOAT_EQ(gCameraPos[1], 4.8f);
    EXPECT_FLOAT_EQ(gCameraPos[2], 0);
    ASSERT_NE(gFortress, nullptr);
    EXPECT_EQ(gFortress->actor->getGroup(), ACTOR_GROUP_FORTRESS);
    EXPECT_EQ(gScene->getNbActors(), 2u); // ground and fortress
    EXPECT_EQ(gScene->getActorGroupPairFlags(2, 1), NxU32(NX_NOTIFY_ON_START_TOUCH));
    EXPECT_EQ(gScene->getActorGroupPairFlags(2, 3), NxU32(NX_NOTIFY_ON_START_TOUCH));
    EXPECT_EQ(gScene->getActorGroupPairFlags(1, 3), 0u);
}

TEST_F(GameRules, FirstTickSpawnsAWaveAndSecondComesOnTick602)
{
    std::srand(7);
    tickGame();
    EXPECT_EQ(gAmmo, 15);
    EXPECT_EQ(gWaveTimer, 600);
    EXPECT_EQ(gSpawnChance, 51);
    EXPECT_FLOAT_EQ(gEnemyForce, 20.5f);
    for (int tick = 2; tick <= 601; ++tick)
        tickGame();
    EXPECT_EQ(gSpawnChance, 51);
    EXPECT_EQ(gAmmo, 15);
    tickGame(); // tick 602
    EXPECT_EQ(gSpawnChance, 52);
    EXPECT_EQ(gAmmo, 20);
}

TEST_F(GameRules, SpawnedPointsFollowTheRandomDrawOrder)
{
    for (unsigned seed : {1u, 42u, 2024u}) {
        // The expected wave, from the same seed, drawn the documented way.
        std::srand(seed);
        std::vector<std::pair<NxVec3, float>> expected;
        for (const NxVec3 &p : gSpawnPoints)
            if (std::rand() % 100 <= 50)
                expected.push_back({p, float(std::rand() % 3 + 1)});

        std::size_t before = gScene->getNbActors();
        std::srand(seed);
        spawnWave();
        std::vector<NxActor *> all(gScene->getActors() + before, gScene->getActors() + gScene->getNbActors());
        ASSERT_EQ(all.size(), expected.size()) << "seed " << seed;
        for (std::size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(all[i]->getGlobalPosition(), expected[i].first);
            EXPECT_EQ(all[i]->getGroup(), ACTOR_GROUP_ENEMY);
            EXPECT_FLOAT_EQ(all[i]->getShapes()[0]->isSphere()->getRadius(), expected[i].second);
            EXPECT_EQ(all[i]->getShapes()[0]->getMaterial(), 2);
            EXPECT_NEAR(all[i]->getMass(), 5.0f, 1e-4);
            gScene->releaseActor(*all[i]);
        }
        gSpawnChance = 50;
    }
}

TEST_F(GameRules, AtFullChanceEveryPointSpawns)
{
    gSpawnChance = 99;
    std::srand(3);
    spawnWave();
    EXPECT_EQ(actorsOfGroup(ACTOR_GROUP_ENEMY).size(), 8u);
}

TEST_F(GameRules, PushIsTheNegatedSpawnPointTimesTheStrength)
{
    NxVec3 corner(100, 0, 100), axis(0, 0, -100);
    NxVec3 d1 = -corner, d2 = -axis;
    EXPECT_EQ(applyForce(nullptr, d1, 20), NxVec3(-2000, 0, -2000));
    EXPECT_EQ(applyForce(nullptr, d2, 20), NxVec3(0, 0, 2000));

    // The push really acts: 2000 N for 1/60 s on 5 kg.
    spawnEnemy(axis, 1, 20);
    NxActor *enemy = actorsOfGroup(ACTOR_GROUP_ENEMY).at(0);
    stepPhysics();
    // Ground friction takes a little: the enemy starts half sunk into the ground plane.
    EXPECT_NEAR(enemy->getLinearVelocity().z, 2000.0f / 60.0f / 5.0f, 0.2f);
    EXPECT_NEAR(enemy->getLinearVelocity().x, 0, 1e-4);
}

TEST_F(GameRules, ShotGoesAlongTheViewAndCostsOneRound)
{
    gYaw = 0;
    gPitch = 15;
    onGameButton(GameButton::left, true);
    for (int i = 0; i < 70; ++i)
        chargeShot();
    EXPECT_FLOAT_EQ(gShotPower, 3000);
    onGameButton(GameButton::left, false);
    EXPECT_EQ(gAmmo, 9);
    EXPECT_FALSE(gCharging);
    EXPECT_EQ(gShotPower, 0);
    std::vector<NxActor *> shots = actorsOfGroup(ACTOR_GROUP_PROJECTILE);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0]->getGlobalPosition(), NxVec3(0, 4.8f, 0));
    EXPECT_EQ(shots[0]->getShapes()[0]->getMaterial(), 1);
    gScene->simulate(1.0f / 60.0f);
    while (!gScene->fetchResults(NX_RIGID_BODY_FINISHED, false)) {
    }
    // velocity = 3000 (0, -sin 15, -1) / 60 / 0.5 kg, plus gravity's 1/60 s
    NxVec3 v = shots[0]->getLinearVelocity();
    EXPECT_NEAR(v.x, 0, 1e-3);
    EXPECT_NEAR(v.z, -100.0f, 0.01f);
    EXPECT_NEAR(v.y, -100.0f * 0.258819f - 9.8f / 60.0f, 0.01f);
}

TEST_F(GameRules, ReleaseFiresNothingWhilePausedOrWithoutAmmo)
{
    gAmmo = 0;
    onGameButton(GameButton::right, true);
    chargeShot();
    onGameButton(GameButton::right, false);
    EXPECT_EQ(gAmmo, 0);
    EXPECT_TRUE(gCharging);
    EXPECT_FLOAT_EQ(gShotPower, 50);
    gAmmo = 3;
    gPaused = true;
    onGameButton(GameButton::right, false);
    stepPhysics(); // paused: no tick, no charge
    EXPECT_EQ(gAmmo, 3);
    EXPECT_FLOAT_EQ(gShotPower, 50);
    EXPECT_EQ(gWaveTimer, 0);
    EXPECT_TRUE(actorsOfGroup(ACTOR_GROUP_PROJECTILE).empty());
    gPaused = false;
    onGameButton(GameButton::right, false);
    EXPECT_EQ(gAmmo, 2);
    // A second release right after fires with no charge.
    onGameButton(GameButton::right, false);
    EXPECT_EQ(gAmmo, 1);
    EXPECT_EQ(actorsOfGroup(ACTOR_GROUP_PROJECTILE).size(), 2u);
}

TEST_F(GameRules, WheelNotchesNeitherChargeNorFire)
{
    // freeglut reports each wheel notch as a press and release of button 3 or 4; the window's
    // callback keeps them out of the tick.
    auto mouse = [](int button, int state) {
        onMouseButton(button, state, 0, 0);
        applyTickInput(takeTickInput());
    };
    for (int button : {3, 4}) {
        mouse(button, GLUT_DOWN);
        EXPECT_FALSE(gCharging);
        mouse(button, GLUT_UP);
    }
    EXPECT_EQ(gAmmo, 10);
    EXPECT_TRUE(actorsOfGroup(ACTOR_GROUP_PROJECTILE).empty());
    // A real button held across a notch still fires once on its own release.
    mouse(GLUT_MIDDLE_BUTTON, GLUT_DOWN);
    mouse(4, GLUT_UP);
    EXPECT_EQ(gAmmo, 10);
    mouse(GLUT_MIDDLE_BUTTON, GLUT_UP);
    EXPECT_EQ(gAmmo, 9);
    EXPECT_EQ(actorsOfGroup(ACTOR_GROUP_PROJECTILE).size(), 1u);
}

TEST_F(GameRules, DirectionAtStartingPitch)
{
    gShotPower = 1000;
    fireProjectile();
    NxActor *shot = actorsOfGroup(ACTOR_GROUP_PROJECTILE).at(0);
    gScene->setGravity(NxVec3(0, 0, 0));
    stepPhysics();
    NxVec3 v = shot->getLinearVelocity() * (0.5f * 60.0f / 1000.0f); // back to the direction
    EXPECT_NEAR(v.x, 0, 1e-4);
    EXPECT_NEAR(v.y, -0.2588f, 1e-4);
    EXPECT_NEAR(v.z, -1.0f, 1e-4);
}

namespace {
NxContactPair pairOf(NxActor *a, NxActor *b)
{
    NxContactPair p;
    p.actors[0] = a;
    p.actors[1] = b;
    return p;
}
} // namespace

TEST_F(GameRules, ContactRulesByGroup)
{
    NxActor *enemy = createSphereActor(NxVec3(50, 1, 0), 1, 5, 2);
    enemy->setGroup(ACTOR_GROUP_ENEMY);
    NxContactPair hitFortress = pairOf(gFortress->actor, enemy);
    gContactReport.onContactNotify(hitFortress, NX_NOTIFY_ON_START_TOUCH);
    EXPECT_EQ(gDamage, 10);
    EXPECT_EQ(gPoints, -1);
    EXPECT_TRUE(actorsOfGroup(ACTOR_GROUP_ENEMY).empty());
    EXPECT_EQ(gFortress->actor->getGroup(), ACTOR_GROUP_FORTRESS); // the fortress stays

    NxActor *e2 = createSphereActor(NxVec3(50, 1, 0), 1, 5, 2);
    e2->setGroup(ACTOR_GROUP_ENEMY);
    NxActor *shot = createSphereActor(NxVec3(40, 1, 0), 0.1f, 0.5f, 1);
    shot->setGroup(ACTOR_GROUP_PROJECTILE);
    NxActor *other = createSphereActor(NxVec3(30, 1, 0), 1, 5, 2);
    other->setGroup(ACTOR_GROUP_ENEMY);

    NxContactPair deleted = pairOf(e2, shot);
    deleted.isDeletedActor[1] = true;
    gContactReport.onContactNotify(deleted, NX_NOTIFY_ON_START_TOUCH);
    EXPECT_EQ(gScene->getNbActors(), 5u);

    NxContactPair enemies = pairOf(e2, other); // no rule for two enemies
    gContactReport.onContactNotify(enemies, NX_NOTIFY_ON_START_TOUCH);
    EXPECT_EQ(gScene->getNbActors(), 5u);

    NxContactPair hit = pairOf(e2, shot);
    gContactReport.onContactNotify(hit, NX_NOTIFY_ON_START_TOUCH);
    EXPECT_EQ(gPoints, 0);
    EXPECT_EQ(gAmmo, 15);
    EXPECT_EQ(gDamage, 10);
    EXPECT_EQ(gScene->getNbActors(), 3u);
}

// Missed shots that roll past 500 units from the fortress are put to rest where they are; the
// game goes on as before nearer, in the air, and for enemies.
TEST_F(GameRules, ProjectilesRollingOutOfPlayComeToRest)
{
    gWaveTimer = 1000000;
    struct Case {
        const char *what;
        NxActorGroup group;
        float radius;
        NxVec3 position, velocity;
        bool rests;
    };
    const Case cases[] = {
        {"rolling on the ground 600 units out", ACTOR_GROUP_PROJECTILE, 0.1f, {600, 0.1f, 0}, {20, 0, 0}, true},
        {"rolling toward the fortress, 520 out", ACTOR_GROUP_PROJECTILE, 0.1f, {0, 0.1f, -520}, {0, 0, 5}, true},
        {"rolling on the ground 480 units out", ACTOR_GROUP_PROJECTILE, 0.1f, {340, 0.1f, 340}, {-3, 0, -3}, false},
        {"flying 600 units out", ACTOR_GROUP_PROJECTILE, 0.1f, {-600, 30, 0}, {-20, 5, 0}, false},
        {"bouncing off the ground 600 units out", ACTOR_GROUP_PROJECTILE, 0.1f, {-360, 0.15f, 480}, {5, 4, 0}, false},
        {"an enemy rolling 600 units out", ACTOR_GROUP_ENEMY, 1, {0, 1, 600}, {0, 0, 10}, false},
    };
    std::vector<NxActor *> made;
    for (const Case &c : cases) {
        NxActor *a = createSphereActor(c.position, c.radius, 0.5f, 1);
        a->setGroup(c.group);
        a->setLinearVelocity(c.velocity);
        // Rolling without slipping: the spin that goes with the speed along the ground.
        a->setAngularVelocity(NxVec3(c.velocity.z, 0, -c.velocity.x) * (1 / c.radius));
        made.push_back(a);
    }
    stepPhysics();
    for (std::size_t i = 0; i < made.size(); ++i) {
        const Case &c = cases[i];
        NxVec3 v = made[i]->getLinearVelocity();
        EXPECT_EQ(made[i]->isSleeping(), c.rests) << c.what;
        if (c.rests)
            EXPECT_EQ(v, NxVec3(0, 0, 0)) << c.what;
        else
            EXPECT_GT(std::hypot(v.x, v.z), 2.5f) << c.what;
    }
    // At rest it stays where it stopped; the shot in the air lands out there and rests too.
    const NxVec3 stopped = made[0]->getGlobalPosition();
    int steps = 0;
    while (!made[3]->isSleeping() && ++steps < 600)
        stepPhysics();
    EXPECT_TRUE(made[3]->isSleeping());
    EXPECT_LT(made[3]->getGlobalPosition().y, 0.2f);
    EXPECT_LT(made[3]->getGlobalPosition().x, -600);
    EXPECT_EQ(made[0]->getGlobalPosition(), stopped);
    EXPECT_TRUE(made[0]->isSleeping());
    EXPECT_FALSE(made[2]->isSleeping());
}

// A missed shot at rest out of play is still in the game when something reaches it: a shot that
// falls on it knocks it aside (and, rolling out of play, it rests again where it was knocked to),
// and an enemy rolling into it is a hit like any other.
TEST_F(GameRules, ProjectilesAtRestOutOfPlayAreStillHitAndScored)
{
    gWaveTimer = 1000000;
    auto rolling = [](NxVec3 at, NxVec3 velocity, float radius, NxActorGroup group) {
        NxActor *a = createSphereActor(at, radius, 0.5f, 1);
        a->setGroup(group);
        a->setLinearVelocity(velocity);
        a->setAngularVelocity(NxVec3(velocity.z, 0, -velocity.x) * (1 / radius));
        return a;
    };
    NxActor *struck = rolling({600, 0.1f, 0}, {1, 0, 0}, 0.1f, ACTOR_GROUP_PROJECTILE);
    NxActor *scored = rolling({0, 0.1f, -600}, {0, 0, -1}, 0.1f, ACTOR_GROUP_PROJECTILE);
    stepPhysics();
    stepPhysics();
    ASSERT_TRUE(struck->isSleeping());
    ASSERT_TRUE(scored->isSleeping());
    NxU32 moving = 0;
    gScene->getActiveTransforms(moving);
    EXPECT_EQ(moving, 0u) << "projectiles at rest are still stepped";

    const NxVec3 rest = struck->getGlobalPosition();
    rolling(rest + NxVec3(-0.08f, 1, 0), {0, -4, 0}, 0.1f, ACTOR_GROUP_PROJECTILE);
    const NxVec3 enemyStart = scored->getGlobalPosition() + NxVec3(0, 0.9f, 6);
    rolling(enemyStart, {0, 0, -6}, 1, ACTOR_GROUP_ENEMY);
    const int points = gPoints, ammo = gAmmo, actors = int(gScene->getNbActors());
    for (int i = 0; i < 120; ++i)
        stepPhysics();
    EXPECT_GT(struck->getGlobalPosition().x, rest.x + 0.005f) << "the struck projectile did not move";
    EXPECT_TRUE(struck->isSleeping());
    EXPECT_EQ(gPoints, points + 1);
    EXPECT_EQ(gAmmo, ammo + 5);
    EXPECT_EQ(int(gScene->getNbActors()), actors - 2) << "the enemy and the projectile it hit are removed";
}

// The physics really plays the game: pushed enemies reach the fortress, shots hit enemies,
// and ten simulated minutes of play keep the scene's books straight.
#include <cmath>
#include <cstdlib>

#include "physics/factories.h"
#include "tests/game/game_world.h"

namespace {

// Forwards to the game's report and keeps the books: what the rules removed.
struct Bookkeeper : NxUserContactReport {
    int enemiesRemoved = 0, projectilesRemoved = 0, ignored = 0;
    void onContactNotify(NxContactPair &pair, NxU32 events) override
    {
        // An actor removed earlier in the same step still appears in its remaining pairs. The
        // flags come first, so that no group is read from a removed actor.
        if (pair.isDeletedActor[0] || pair.isDeletedActor[1]) {
            ++ignored;
        } else {
            NxActorGroup a = pair.actors[0]->getGroup(), b = pair.actors[1]->getGroup();
            if (a == ACTOR_GROUP_FORTRESS || b == ACTOR_GROUP_FORTRESS) {
                enemiesRemoved += (a == ACTOR_GROUP_ENEMY || b == ACTOR_GROUP_ENEMY);
            } else {
                // Takes a pair without the fortress to be an enemy and a projectile; the totals
                // hold as long as the scene reports no other such pair.
                ++enemiesRemoved;
                ++projectilesRemoved;
            }
        }
        // Last, since the game's report removes actors whose groups are read above.
        gContactReport.onContactNotify(pair, events);
    }
};

} // namespace

class Play : public GameWorld {
protected:
    void SetUp() override
    {
        // The base makes the scene anew, so the timer and the report can be set only after it.
        GameWorld::SetUp();
        gWaveTimer = 1000000; // no waves unless a test asks for them
        gScene->setUserContactReport(&books);
    }
    // Steps until pred holds; false after maxFrames.
    template <class Pred>
    bool playUntil(Pred pred, int maxFrames)
    {
        for (int i = 0; i < maxFrames; ++i) {
            stepPhysics();
            if (pred())
                return true;
        }
        return false;
    }
    Bookkeeper books;
};

TEST_F(Play, PushedEnemyReachesTheFortress)
{
    spawnEnemy(gSpawnPoints[1], 1, 20); // (100, 0, 0)
    ASSERT_TRUE(playUntil([] { return gDamage > 0; }, 60 * 40));
    EXPECT_EQ(gDamage, 10);
    EXPECT_EQ(gPoints, -1);
    EXPECT_TRUE(actorsOfGroup(ACTOR_GROUP_ENEMY).empty());
    EXPECT_EQ(gScene->getNbActors(), 2u);
}

TEST_F(Play, ProjectileHitsAnEnemy)
{
    NxActor *enemy = createSphereActor(NxVec3(0, 2, -15), 2, 5, 2);
    enemy->setGroup(ACTOR_GROUP_ENEMY);
    playUntil([] { return false; }, 60); // let it settle on the ground
    gPitch = static_cast<float>(std::asin(2.8 / 15.0) * 180 / 3.1415927);
    onGameButton(GameButton::left, true);
    playUntil([] { return gShotPower >= 3000; }, 100);
    onGameButton(GameButton::left, false);
    EXPECT_EQ(gAmmo, 9);
    ASSERT_TRUE(playUntil([] { return gPoints > 0; }, 60));
    EXPECT_EQ(gPoints, 1);
    EXPECT_EQ(gAmmo, 14);
    EXPECT_TRUE(actorsOfGroup(ACTOR_GROUP_ENEMY).empty());
    EXPECT_TRUE(actorsOfGroup(ACTOR_GROUP_PROJECTILE).empty());
}

TEST_F(Play, RestingProjectileAndTouchingEnemiesChangeNothing)
{
    fireProjectile(); // no charge: drops onto the fortress top
    NxActor *a = createSphereActor(NxVec3(30, 1, 30), 1, 5, 2);
    NxActor *b = createSphereActor(NxVec3(32.5f, 1, 30), 1, 5, 2);
    a->setGroup(ACTOR_GROUP_ENEMY);
    b->setGroup(ACTOR_GROUP_ENEMY);
    // The surfaces start 0.5 apart (2.5 less two radii of 1), so the push drives b into a.
    b->addForce(NxVec3(-3000, 0, 0));
    playUntil([] { return false; }, 300);
    EXPECT_EQ(gPoints, 0);
    EXPECT_EQ(gDamage, 0);
    EXPECT_EQ(gScene->getNbActors(), 5u);
    NxActor *shot = actorsOfGroup(ACTOR_GROUP_PROJECTILE).at(0);
    EXPECT_NEAR(shot->getGlobalPosition().y, 3.1f, 0.02f);
}

TEST_F(Play, TwoProjectilesHittingOneEnemyInOneStep)
{
    gScene->setGravity(NxVec3(0, 0, 0));
    NxActor *enemy = createSphereActor(NxVec3(0, 20, -30), 1, 5, 2);
    enemy->setGroup(ACTOR_GROUP_ENEMY);
    // Each shot starts 0.4 from the enemy's surface (1.5 - 1 - 0.1) and covers 0.2 in a step of a
    // sixtieth of a second, so both arrive together.
    NxActor *left = createSphereActor(NxVec3(-1.5f, 20, -30), 0.1f, 0.5f, 1);
    NxActor *right = createSphereActor(NxVec3(1.5f, 20, -30), 0.1f, 0.5f, 1);
    for (NxActor *p : {left, right})
        p->setGroup(ACTOR_GROUP_PROJECTILE);
    left->setLinearVelocity(NxVec3(12, 0, 0));
    right->setLinearVelocity(NxVec3(-12, 0, 0));
    playUntil([] { return false; }, 10);
    EXPECT_EQ(gPoints, 1);
    EXPECT_EQ(gAmmo, 15);
    // The second pair finds the enemy already removed, so the score and ammunition count one hit
    // (10 + 5) and the other projectile stays.
    EXPECT_EQ(books.ignored, 1);
    EXPECT_TRUE(actorsOfGroup(ACTOR_GROUP_ENEMY).empty());
    EXPECT_EQ(actorsOfGroup(ACTOR_GROUP_PROJECTILE).size(), 1u);
}

// Ten simulated minutes with a player who fires every 30 ticks toward each spawn point in turn.
TEST_F(Play, TenMinutesOfPlayKeepTheBooks)
{
    gWaveTimer = 0;
    std::srand(12345);
    int enemiesMade = 0, shotsFired = 0, target = 0;
    gPitch = 365; // five degrees down
    for (int tick = 1; tick <= 36000; ++tick) {
        std::size_t before = actorsOfGroup(ACTOR_GROUP_ENEMY).size();
        // Read before the step, which brings the wave and winds the timer up again.
        bool waveTick = gWaveTimer == 0;
        if (tick % 30 == 0) {
            const NxVec3 &p = gSpawnPoints[target++ % gSpawnPoints.size()];
            // Yaw 0 looks along -z: the point (100, 0, 0) gives atan2(100, 0), 90 degrees.
            gYaw = static_cast<float>(std::atan2(p.x, -p.z) * 180 / 3.1415927);
            int ammo = gAmmo;
            onGameButton(GameButton::left, false);
            // Counts a shot only if ammunition fell, so a release with none left adds nothing.
            // Hits add rounds during a step, not between these lines.
            shotsFired += gAmmo < ammo;
            onGameButton(GameButton::left, true);
        }
        int removedBefore = books.enemiesRemoved;
        stepPhysics();
        // Enemies removed in the wave's own step are added back: 5 before, 6 after and 1 removed
        // means 2 made.
        if (waveTick)
            enemiesMade += int(actorsOfGroup(ACTOR_GROUP_ENEMY).size() + (books.enemiesRemoved - removedBefore) - before);
    }
    std::size_t enemies = actorsOfGroup(ACTOR_GROUP_ENEMY).size();
    std::size_t shots = actorsOfGroup(ACTOR_GROUP_PROJECTILE).size();
    EXPECT_GT(enemiesMade, 100);
    EXPECT_GT(books.enemiesRemoved, 0);
    EXPECT_EQ(enemies, std::size_t(enemiesMade - books.enemiesRemoved));
    EXPECT_EQ(shots, std::size_t(shotsFired - books.projectilesRemoved));
    EXPECT_EQ(gScene->getNbActors(), 2 + enemies + shots);
    // A hit removes one projectile and one enemy for a point; an enemy removed without a
    // projectile reached the fortress and costs one. With 7 enemies and 5 projectiles removed,
    // that is 5 - 2 = 3.
    EXPECT_EQ(gPoints, books.projectilesRemoved - (books.enemiesRemoved - books.projectilesRemoved));
}

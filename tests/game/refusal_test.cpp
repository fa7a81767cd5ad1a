// When the scene refuses to create an actor, a wave and a shot go on without it.
#include <gtest/gtest.h>

#include "app/controls.h"
#include "game/contacts.h"
#include "game/fortress.h"
#include "game/shooting.h"
#include "game/waves.h"
#include "physics/scene.h"
#include "tests/support/fake_scene.h"

namespace {

// Counts the actors asked for; the scene creates none of them.
class RefusingScene : public fake::Scene {
public:
    RefusingScene() : fake::Scene({}) {}
    NxActor *createActor(const NxActorDesc &desc) override
    {
        ++requests;
        return fake::Scene::createActor(desc);
    }
    int requests = 0;
};

} // namespace

TEST(Refusal, WaveAndShotGoOnWithoutTheActor)
{
    RefusingScene scene; // stands in for gScene while it lives
    gSpawnPoints.assign(8, NxVec3(100, 0, 0));
    gSpawnChance = 99; // every point asks for an enemy
    gEnemyForce = 20;
    spawnWave();
    EXPECT_EQ(scene.requests, 8);
    EXPECT_EQ(gSpawnChance, 100);

    gAmmo = 3;
    gShotPower = 500;
    gCharging = true;
    gPaused = false;
    onGameButton(GameButton::left, false);
    EXPECT_EQ(scene.requests, 9);
    EXPECT_EQ(gAmmo, 2);
    EXPECT_EQ(gShotPower, 0);
    EXPECT_FALSE(gCharging);
    gSpawnPoints.clear();
}

// When the scene refuses to create an actor, a wave and a shot go on without it.
#include <gtest/gtest.h>

#include "app/controls.h"
#include "game/contacts.h"
#include "game/fortress.h"
#include "game/shooting.h"
#include "game/waves.h"
#include "physics/world.h"

namespace {

// A scene that creates nothing; everything else is a no-op.
class RefusingScene : public NxScene {
public:
    int requests = 0;
    void setGravity(const NxVec3 &) override {}
    void getGravity(NxVec3 &) override {}
    void setTiming(NxReal, NxU32, NxTimeStepMethod) override {}
    NxMaterial *getMaterialFromIndex(NxMaterialIndex) override { return nullptr; }
    NxActor *createActor(const NxActorDesc &) override
    {
        ++requests;
        return nullptr;
    }
    void releaseActor(NxActor &) override {}
    NxU32 getNbActors() const override { return 0; }
    NxActor **getActors() override { return nullptr; }
    void setUserContactReport(NxUserContactReport *) override {}
    NxUserContactReport *getUserContactReport() const override { return nullptr; }
    void setActorGroupPairFlags(NxActorGroup, NxActorGroup, NxU32) override {}
    NxU32 getActorGroupPairFlags(NxActorGroup, NxActorGroup) const override { return 0; }
    void simulate(NxReal) override {}
    void flushStream() override {}
    bool fetchResults(NxSimulationStatus, bool, NxU32 *) override { return true; }
    bool checkResults(NxSimulationStatus, bool) override { return true; }
};

} // namespace

TEST(Refusal, WaveAndShotGoOnWithoutTheActor)
{
    RefusingScene scene;
    gScene = &scene;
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
    onMouseButton(0, 1, 0, 0);
    EXPECT_EQ(scene.requests, 9);
    EXPECT_EQ(gAmmo, 2);
    EXPECT_EQ(gShotPower, 0);
    EXPECT_FALSE(gCharging);
    gScene = nullptr;
    gSpawnPoints.clear();
}

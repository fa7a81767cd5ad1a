// The game's own world for rule tests: the real SDK, scene, materials, ground, fortress and
// spawn points made by initPhysics, with the counters and wave state back at their start.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "app/controls.h"
#include "game/contacts.h"
#include "game/fortress.h"
#include "game/shooting.h"
#include "game/waves.h"
#include "game/world.h"

class GameWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        gPoints = 0; gAmmo = 10; gDamage = 0;
        gWaveTimer = 0; gWaveInterval = 600; gSpawnChance = 50; gEnemyForce = 20;
        gShotPower = 0; gCharging = false; gPaused = false; gProjectileType = 1;
        gYaw = 0; gPitch = 375; gLastMouseX = 512; gLastMouseY = 384;
        gPlayer.lookSensitivity = 0.8f; gPlayer.invertLook = false; gPlayer.buttonsHeld = 0;
        gReplayInput = false; gReplayPaused = false;
        clearTickInput();
        gSpawnPoints.clear();
        gEnemies.clear();
        initPhysics();
    }
    void TearDown() override { releasePhysics(); }

    std::vector<NxActor *> actorsOfGroup(NxActorGroup group) const
    {
        std::vector<NxActor *> found;
        for (NxU32 i = 0; i < gScene->getNbActors(); ++i)
            if (gScene->getActors()[i]->getGroup() == group)
                found.push_back(gScene->getActors()[i]);
        return found;
    }
};

// The game's own world for rule tests: a game begun as every game begins (resetGame), and the
// window's input at its start.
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
        resetControls();
        ASSERT_EQ(resetGame(GameSetup()), "");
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

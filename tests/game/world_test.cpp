// The game's world set-up: materials, ground plane, factories.
#include <set>

#include "game/fortress.h"
#include "physics/factories.h"
#include "game/world.h"
#include "tests/physics/test_scene.h"

TEST(World, MaterialsAreDistinctPerIndex)
{
    TestScene s;
    gScene = s.scene;
    setupMaterials();
    std::set<NxMaterial *> seen;
    const float restitution[] = {0.1f, 0.5f, 0.5f, 0.1f, 0.9f};
    const float friction[] = {0.1f, 0.6f, 0.8f, 1.0f, 0.5f};
    for (NxMaterialIndex i = 0; i < 5; ++i) {
        NxMaterial *m = s.scene->getMaterialFromIndex(i);
        seen.insert(m);
        EXPECT_FLOAT_EQ(m->getRestitution(), restitution[i]) << i;
        EXPECT_FLOAT_EQ(m->getStaticFriction(), friction[i]) << i;
        EXPECT_FLOAT_EQ(m->getDynamicFriction(), friction[i]) << i;
    }
    EXPECT_EQ(seen.size(), 5u);
    gScene = nullptr;
}

TEST(World, FactoriesMakeWhatTheGameAsksFor)
{
    TestScene s;
    gScene = s.scene;
    NxActor *small = createSphereActor(NxVec3(1, 2, 3), 0.1f, 0.5f, 3);
    NxActor *big = createSphereActor(NxVec3(0, 50, 0), 3, 0.5f, 2);
    NxActor *box = createBoxActor(NxVec3(0, 0, 0), NxVec3(5, 3, 5));
    ASSERT_TRUE(small && big && box);
    EXPECT_NEAR(small->getMass(), big->getMass(), 1e-5);
    EXPECT_EQ(small->getGlobalPosition(), NxVec3(1, 2, 3));
    EXPECT_EQ(small->getShapes()[0]->getMaterial(), 3);
    EXPECT_EQ(small->getGroup(), 0);
    EXPECT_TRUE(small->isDynamic());
    EXPECT_FALSE(box->isDynamic());
    ASSERT_NE(box->getShapes()[0]->isBox(), nullptr);
    EXPECT_EQ(box->getShapes()[0]->isBox()->getDimensions(), NxVec3(5, 3, 5));
    gScene = nullptr;
}

TEST(WorldDeath, InvalidSphereEndsWithTheCheckText)
{
    TestScene s;
    gScene = s.scene;
    EXPECT_DEATH(createSphereActor(NxVec3(0, 0, 0), 0, 1, 0), "actorDesc.isValid\\(\\).*factories.cpp");
    gScene = nullptr;
}

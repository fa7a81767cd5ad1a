// The game's world set-up: materials, ground plane, factories.
#include <set>
#include <string>

#include "game/fortress.h"
#include "game/projectiles.h"
#include "physics/factories.h"
#include "game/world.h"
#include "tests/physics/test_scene.h"

// Material 0 is the ground's, material N that of projectile type N, each its own object.
TEST(World, MaterialsAreDistinctPerIndex)
{
    TestScene s;
    // setupMaterials and the factories take no scene argument and reach it through this global, so
    // it has to be set before any of them is called.
    gScene = s.scene;
    setupMaterials();
    std::set<NxMaterial *> seen;
    // The loop includes PROJECTILE_TYPE_COUNT itself, since type numbers start at 1 and index 0 is
    // taken by the ground.
    for (NxMaterialIndex i = 0; i <= PROJECTILE_TYPE_COUNT; ++i) {
        const MaterialValues &want = i == 0 ? GROUND_MATERIAL : findProjectileType(i)->material;
        NxMaterial *m = s.scene->getMaterialFromIndex(i);
        seen.insert(m);
        EXPECT_FLOAT_EQ(m->getRestitution(), want.restitution) << i;
        EXPECT_FLOAT_EQ(m->getStaticFriction(), want.staticFriction) << i;
        EXPECT_FLOAT_EQ(m->getDynamicFriction(), want.dynamicFriction) << i;
    }
    // The set drops repeated pointers, so two indices sharing one object would leave fewer than
    // five. The number is written out: the ground and four types, to be raised when a type is
    // added.
    EXPECT_EQ(seen.size(), 5u);
    // The scene belongs to s, which ends with the test; clearing the global keeps a later test
    // from finding the old pointer.
    gScene = nullptr;
}

// Each name says what its material does next to the others: bouncy bounces most, sticky least
// and grips most, grippy grips more than plain and bounces as much.
TEST(World, ProjectileNamesSayWhatTheirMaterialsDo)
{
    // An unknown name records a failure but still returns a material, so the references below stay
    // bound and the other comparisons run.
    auto type = [](const char *name) -> const MaterialValues & {
        for (int t = 1; t <= PROJECTILE_TYPE_COUNT; ++t)
            if (std::string(findProjectileType(t)->name) == name)
                return findProjectileType(t)->material;
        ADD_FAILURE() << name;
        return GROUND_MATERIAL;
    };
    const MaterialValues &plain = type("plain"), &grippy = type("grippy"), &sticky = type("sticky"),
                         &bouncy = type("bouncy");
    EXPECT_EQ(std::string(findProjectileType(1)->name), "plain"); // z, the type a game starts with
    for (const MaterialValues *other : {&plain, &grippy, &sticky}) {
        EXPECT_GT(bouncy.restitution, other->restitution);
        EXPECT_LE(bouncy.staticFriction, other->staticFriction);
    }
    for (const MaterialValues *other : {&plain, &grippy, &bouncy}) {
        EXPECT_LT(sticky.restitution, other->restitution);
        EXPECT_GT(sticky.dynamicFriction, other->dynamicFriction);
    }
    EXPECT_GT(grippy.staticFriction, plain.staticFriction);
    EXPECT_EQ(grippy.restitution, plain.restitution);
    // The nearest numbers outside the range on either side, 0 and one past the count, give null.
    EXPECT_EQ(findProjectileType(0), nullptr);
    EXPECT_EQ(findProjectileType(PROJECTILE_TYPE_COUNT + 1), nullptr);
}

TEST(World, FactoriesMakeWhatTheGameAsksFor)
{
    TestScene s;
    gScene = s.scene;
    NxActor *small = createSphereActor(NxVec3(1, 2, 3), 0.1f, 0.5f, 3);
    NxActor *big = createSphereActor(NxVec3(0, 50, 0), 3, 0.5f, 2);
    NxActor *box = createBoxActor(NxVec3(0, 0, 0), NxVec3(5, 3, 5));
    ASSERT_TRUE(small && big && box);
    // The radii differ thirtyfold, so a fourth argument taken as density would make the masses
    // differ 27000 times.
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
    // The death statement runs in a child process, so the test itself goes on and clears the
    // global.
    EXPECT_DEATH(createSphereActor(NxVec3(0, 0, 0), 0, 1, 0), "actorDesc.isValid\\(\\).*factories.cpp");
    gScene = nullptr;
}

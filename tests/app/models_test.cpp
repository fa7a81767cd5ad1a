// Models from the command line on the battlefield: the checks made before any window, where a
// model goes without --at, and what a refused body leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/models.h"
#include "game/fortress.h"
#include "model/model_list.h"
#include "model/obj.h"
#include "tests/game/game_world.h"
#include "tests/support/fake_scene.h"

namespace {

std::string fixture(const char *name)
{
    return std::string(FORTRESS_SOURCE_DIR) + "/tests/mesh_body/fixtures/" + name;
}

ModelRequest request(const std::string &path, bool isStatic = false)
{
    ModelRequest r;
    r.path = path;
    r.isStatic = isStatic;
    return r;
}

// Distance in the ground plane from p to the segment from a spawn point to the middle.
float distanceToPath(const NxVec3 &p, const NxVec3 &spawn)
{
    const float length2 = spawn.x * spawn.x + spawn.z * spawn.z;
    float t = (p.x * spawn.x + p.z * spawn.z) / length2;
    t = std::fmax(0.0f, std::fmin(1.0f, t));
    return std::hypot(p.x - t * spawn.x, p.z - t * spawn.z);
}

class Battlefield : public GameWorld {
protected:
    void TearDown() override
    {
        gModels.clear();
        GameWorld::TearDown();
    }
};

} // namespace

TEST(ModelCheck, RefusesWhatCannotBecomeABodyWithOneLine)
{
    struct Case {
        ModelRequest model;
        std::string error;
    };
    const Case cases[] = {
        {request(fixture("missing.obj")),
         "cannot read model '" + fixture("missing.obj") + "': No such file or directory"},
        {request(fixture("")),
         "cannot read model '" + fixture("") + "': not a readable file"},
        {request(fixture("no_vertices.obj")),
         "cannot read model '" + fixture("no_vertices.obj") +
             "': the model reader refuses it (modelview shows its report)"},
        {request(fixture("one_point.obj")),
         "model '" + fixture("one_point.obj") + "' cannot become a body: its vertices all lie in one place"},
        {request(fixture("floor.obj")),
         "model '" + fixture("floor.obj") +
             "' cannot become a body: NxCookConvexMesh: the points lie in one plane"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(checkModel(c.model), c.error);
    // A flat model is a fine floor as a static triangle mesh; a cube is fine either way.
    EXPECT_EQ(checkModel(request(fixture("floor.obj"), true)), "");
    EXPECT_EQ(checkModel(request(fixture("cube.obj"))), "");
    EXPECT_EQ(checkModel(request(fixture("cube.obj"), true)), "");
}

TEST_F(Battlefield, ModelsGoOnTheGroundClearOfTheFortressAndTheEnemiesPaths)
{
    const std::vector<ModelRequest> requests = {
        request(fixture("cube.obj")), request(fixture("cube.obj"), true),
        request(fixture("rock.obj")), request(fixture("cube.obj"), true)};
    std::string error;
    ASSERT_TRUE(addModels(requests, error)) << error;
    ASSERT_EQ(gModels.size(), 4u);
    for (std::size_t i = 0; i < gModels.size(); ++i) {
        const Mesh &body = gModels[i];
        ASSERT_TRUE(body.actor);
        NxVec3 at = body.actor->getGlobalPosition();
        // In front of the player's first view (-z), well beyond the fortress.
        EXPECT_LT(at.z, -15) << i;
        // Clear of every path by more than the body's own reach (the cube is 3 units wide).
        for (const NxVec3 &spawn : gSpawnPoints)
            EXPECT_GT(distanceToPath(at, spawn), 3.0f) << i;
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_GT((gModels[j].actor->getGlobalPosition() - at).magnitude(), 5.0f) << i << " " << j;
    }
    // The static cube stands on the ground: its lowest corner (-1 enlarged by half) at y = 0.
    EXPECT_FLOAT_EQ(gModels[1].actor->getGlobalPosition().y, 1.5f);
    EXPECT_TRUE(gModels[0].actor->isDynamic());
    EXPECT_FALSE(gModels[1].actor->isDynamic());
    // The dynamic cube, dropped from just above, settles on the ground where it was put.
    NxVec3 start = gModels[0].actor->getGlobalPosition();
    for (int i = 0; i < 120; ++i)
        stepPhysics();
    NxVec3 rest = gModels[0].actor->getGlobalPosition();
    EXPECT_NEAR(rest.y, 1.5f, 0.05f);
    EXPECT_NEAR(rest.x, start.x, 0.05f);
    EXPECT_NEAR(rest.z, start.z, 0.05f);
}

TEST_F(Battlefield, AtPlacesTheModelsOrigin)
{
    ModelRequest r = request(fixture("cube.obj"), true);
    r.placed = true;
    r.at = NxVec3(12, 7, -30);
    std::string error;
    ASSERT_TRUE(addModels({r}, error)) << error;
    ASSERT_EQ(gModels.size(), 1u);
    EXPECT_EQ(gModels[0].actor->getGlobalPosition(), NxVec3(12, 7, -30));
}

TEST_F(Battlefield, ABodyTheSceneRefusesLeavesNothingInTheList)
{
    fake::Scene refusing({});
    for (bool isStatic : {false, true}) {
        std::string error;
        EXPECT_FALSE(addModels({request(fixture("cube.obj"), isStatic)}, error));
        EXPECT_EQ(error, "model '" + fixture("cube.obj") +
                             "' cannot become a body: the scene takes no actor for it");
        EXPECT_TRUE(gModels.empty());
    }
}

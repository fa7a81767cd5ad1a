// The actor pass over the engine's own scene: colours follow the motion states that the engine
// reports, from one frame to the next.
#include "render/actors.h"

#include <gtest/gtest.h>

#include "physics/scene.h"
#include "tests/render/view.h"

namespace {

// An SDK and a scene standing in for the game's gScene while the test runs.
struct EngineScene {
    NxPhysicsSDK *sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
    NxScene *scene = nullptr;
    NxScene *previous = gScene;

    EngineScene()
    {
        NxSceneDesc desc;
        desc.gravity = NxVec3(0, -9.8f, 0);
        scene = sdk->createScene(desc);
        gScene = scene;
    }
    ~EngineScene()
    {
        gScene = previous;
        NxReleasePhysicsSDK(sdk);
    }

    NxActor *sphere(NxVec3 position)
    {
        NxSphereShapeDesc shape;
        shape.radius = 1;
        NxBodyDesc body;
        NxActorDesc desc;
        desc.shapes.push_back(&shape);
        desc.body = &body;
        desc.density = 1;
        desc.globalPose.t = position;
        return scene->createActor(desc);
    }
    NxActor *box(NxVec3 position)
    {
        NxBoxShapeDesc shape;
        shape.dimensions = NxVec3(1, 1, 1);
        NxActorDesc desc;
        desc.shapes.push_back(&shape);
        desc.globalPose.t = position;
        return scene->createActor(desc);
    }
    void ground()
    {
        NxPlaneShapeDesc plane;
        NxActorDesc desc;
        desc.shapes.push_back(&plane);
        scene->createActor(desc);
    }
};

// Sphere tops (where the normal faces the light) and the box top show the state colours; a
// sphere the engine wakes again turns back to the awake colour on the next frame.
TEST(EngineActors, ColoursFollowTheMotionState)
{
    EngineScene world;
    ASSERT_NE(world.scene, nullptr);
    world.ground();
    NxActor *awake = world.sphere(NxVec3(-3, 1, 0));
    NxActor *sleeping = world.sphere(NxVec3(0, 1, 0));
    NxActor *kinematic = world.sphere(NxVec3(0, 1, -3.5f));
    world.box(NxVec3(3, 1, 0));
    ASSERT_TRUE(awake && sleeping && kinematic);
    sleeping->putToSleep();
    kinematic->raiseBodyFlag(NX_BF_KINEMATIC);

    view::beginFrame(view::lookingDown(0, 12, 0));
    drawAllActors();
    testwin::Pixels first = testwin::readBack();
    EXPECT_TRUE(view::shows(first, NxVec3(-3, 2, 0), view::lit(view::AWAKE_COLOUR, 1), 3));
    EXPECT_TRUE(view::shows(first, NxVec3(0, 2, 0), view::lit(view::SLEEPING_COLOUR, 1), 3));
    EXPECT_TRUE(view::shows(first, NxVec3(0, 2, -3.5f), view::lit(view::STATIC_COLOUR, 1), 3));
    EXPECT_TRUE(view::shows(first, NxVec3(3, 2, 0.5f), view::lit(view::STATIC_COLOUR, 1)));
    EXPECT_TRUE(view::shows(first, NxVec3(-5.5f, 0, 3.5f), view::groundColour()));

    sleeping->wakeUp();
    view::beginFrame(view::lookingDown(0, 12, 0));
    drawAllActors();
    testwin::Pixels second = testwin::readBack();
    EXPECT_TRUE(view::shows(second, NxVec3(0, 2, 0), view::lit(view::AWAKE_COLOUR, 1), 3));
}

} // namespace

// Resting bodies: asleep, they leave the world's step; every way of waking one, and every body
// that reaches one, sets it moving again.
#include <functional>
#include <vector>

#include "tests/physics/test_scene.h"

namespace {

NxActor *dynamicBox(TestScene &s, NxVec3 position, NxVec3 halfExtents)
{
    NxBoxShapeDesc shape;
    shape.dimensions = halfExtents;
    NxBodyDesc body;
    NxActorDesc desc;
    desc.shapes.push_back(&shape);
    desc.body = &body;
    desc.density = 1;
    desc.globalPose.t = position;
    return s.scene->createActor(desc);
}

// The actors the last step moved, as the scene lists them.
std::vector<NxActor *> moved(NxScene &scene)
{
    NxU32 count = 0;
    NxActiveTransform *list = scene.getActiveTransforms(count);
    std::vector<NxActor *> actors;
    for (NxU32 i = 0; i < count; ++i) {
        EXPECT_EQ(list[i].actor2World.t, list[i].actor->getGlobalPosition());
        actors.push_back(list[i].actor);
    }
    return actors;
}

float distance(NxVec3 a, NxVec3 b) { return (a - b).magnitude(); }

} // namespace

TEST(Sleeping, EveryWayOfWakingMovesARestingBall)
{
    struct Case {
        const char *what;
        std::function<void(NxActor &)> wake;
        bool moves;
    };
    const Case cases[] = {
        {"a push", [](NxActor &a) { a.addForce(NxVec3(0, 0, 3000)); }, true},
        {"a velocity", [](NxActor &a) { a.setLinearVelocity(NxVec3(0, 0, 5)); }, true},
        {"a spin", [](NxActor &a) { a.setAngularVelocity(NxVec3(10, 0, 0)); }, true},
        {"woken, then pushed without waking",
         [](NxActor &a) {
             a.wakeUp();
             a.addForce(NxVec3(0, 0, 3000), NX_FORCE, false);
         },
         true},
        {"moved by hand", [](NxActor &a) { a.setGlobalPosition(NxVec3(0, 5, 0)); }, true},
        {"made kinematic, lifted, made dynamic",
         [](NxActor &a) {
             a.raiseBodyFlag(NX_BF_KINEMATIC);
             a.setGlobalPosition(NxVec3(0, 5, 0));
             a.clearBodyFlag(NX_BF_KINEMATIC);
         },
         true},
        {"a push without waking", [](NxActor &a) { a.addForce(NxVec3(0, 0, 3000), NX_FORCE, false); }, false},
    };
    for (const Case &c : cases) {
        TestScene s;
        s.ground();
        NxActor *ball = s.sphere(NxVec3(0, 1, 0), 1, 5);
        s.step(300);
        ASSERT_TRUE(ball->isSleeping()) << c.what;
        ASSERT_TRUE(moved(*s.scene).empty()) << c.what << ": a resting ball is still stepped";
        const NxVec3 rest = ball->getGlobalPosition();
        c.wake(*ball);
        s.step(30);
        if (c.moves) {
            EXPECT_GT(distance(ball->getGlobalPosition(), rest), 0.3f) << c.what;
            EXPECT_FALSE(ball->isSleeping()) << c.what;
            EXPECT_EQ(moved(*s.scene), std::vector<NxActor *>{ball}) << c.what;
        } else {
            EXPECT_EQ(ball->getGlobalPosition(), rest) << c.what;
            EXPECT_TRUE(ball->isSleeping()) << c.what;
        }
    }
}

// Only the ball that was pushed is stepped; the others lie where they were, and those it runs
// into roll away.
TEST(Sleeping, OnlyWhatMovesIsStepped)
{
    TestScene s;
    s.ground();
    std::vector<NxActor *> balls;
    for (int i = 0; i < 10; ++i)
        balls.push_back(s.sphere(NxVec3(float(i) * 10, 1, 0), 1, 5));
    NxActor *inTheWay = s.sphere(NxVec3(0, 1, 10), 1, 5);
    s.step(300);
    ASSERT_TRUE(moved(*s.scene).empty());
    balls[0]->setLinearVelocity(NxVec3(0, 0, 8));
    s.step();
    EXPECT_EQ(moved(*s.scene), std::vector<NxActor *>{balls[0]});
    s.step(180);
    EXPECT_GT(inTheWay->getGlobalPosition().z, 12) << "the pushed ball went through the resting one";
    for (int i = 1; i < 10; ++i)
        EXPECT_TRUE(balls[std::size_t(i)]->isSleeping()) << i;
}

// A resting tower wakes whole: the box on top of one pushed away falls to the ground. (Pushed
// hard, the bottom box leaves the top one's island before the top one has speed enough to stay
// awake, and Bullet puts it back to sleep in the air: the same with or without setting aside.)
TEST(Sleeping, RestingTowerWakesWhole)
{
    TestScene s;
    s.ground();
    NxActor *bottom = dynamicBox(s, NxVec3(0, 0.5f, 0), NxVec3(0.5f, 0.5f, 0.5f));
    NxActor *top = dynamicBox(s, NxVec3(0, 1.5f, 0), NxVec3(0.5f, 0.5f, 0.5f));
    s.step(300);
    ASSERT_TRUE(bottom->isSleeping());
    ASSERT_TRUE(top->isSleeping());
    bottom->setLinearVelocity(NxVec3(5, 0, 0));
    s.step(120);
    EXPECT_GT(bottom->getGlobalPosition().x, 1);
    EXPECT_NEAR(top->getGlobalPosition().y, 0.5f, 0.05f) << "the top box stayed in the air";
}

TEST(Sleeping, ReleasedRestingBallLeavesNothingBehind)
{
    TestScene s;
    s.ground();
    NxActor *ball = s.sphere(NxVec3(0, 1, 0), 1, 5);
    s.step(300);
    ASSERT_TRUE(ball->isSleeping());
    s.scene->releaseActor(*ball);
    EXPECT_EQ(s.scene->getNbActors(), 1u);
    NxActor *dropped = s.sphere(NxVec3(0, 5, 0), 1, 5);
    s.step(120);
    EXPECT_NEAR(dropped->getGlobalPosition().y, 1, 0.05f);
}

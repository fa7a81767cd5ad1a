// The simulation against closed-form physics: free fall, bounce heights, masses, statics.
#include <cmath>

#include "tests/physics/test_scene.h"

namespace {
const float g = 9.8f;
}

TEST(Simulation, FreeFallAfterOneSecond)
{
    TestScene s;
    NxActor *ball = s.sphere(NxVec3(0, 100, 0), 1, 1);
    s.step(60);
    // v = g t exactly; the sub-stepped integration drops g t^2 / 2 plus at most one sub-step.
    EXPECT_NEAR(ball->getLinearVelocity().y, -g * 1.0f, 1e-3);
    float fallen = 100 - ball->getGlobalPosition().y;
    EXPECT_NEAR(fallen, 0.5f * g, 0.5f * g * (1.0f / 240.0f) * 2);
    EXPECT_FLOAT_EQ(ball->getGlobalPosition().x, 0);
}

// Drop from rest with the bottom 5 units above the ground; the rebound speed over the impact
// speed is the restitution, so the rebound height is about e^2 times the drop.
class Bounce : public ::testing::TestWithParam<float> {};

TEST_P(Bounce, ReboundHeightFollowsRestitution)
{
    const float e = GetParam(), radius = 0.5f, drop = 5;
    TestScene s;
    NxMaterial *m = s.scene->getMaterialFromIndex(1);
    m->setRestitution(e);
    m->setStaticFriction(0);
    m->setDynamicFriction(0);
    s.scene->getMaterialFromIndex(0)->setRestitution(e); // the average of two equal values
    s.ground(0);
    NxActor *ball = s.sphere(NxVec3(0, drop + radius, 0), radius, 1, 1);
    bool bounced = false;
    float peak = 0;
    for (int i = 0; i < 240; ++i) {
        s.step();
        float vy = ball->getLinearVelocity().y;
        if (!bounced && vy > 0)
            bounced = true;
        if (bounced) {
            peak = std::max(peak, ball->getGlobalPosition().y - radius);
            if (vy < 0)
                break;
        }
    }
    ASSERT_TRUE(bounced);
    float speedRatio = std::sqrt(peak / drop);
    EXPECT_NEAR(speedRatio, e, 0.08f) << "rebound height " << peak;
}

INSTANTIATE_TEST_SUITE_P(Restitution, Bounce, ::testing::Values(0.5f, 0.9f));

TEST(Simulation, SphereDensityGivesTheRequestedMass)
{
    TestScene s;
    for (float r : {0.1f, 3.0f}) {
        NxActor *ball = s.sphere(NxVec3(0, 10, 0), r, 0.5f);
        ASSERT_NE(ball, nullptr);
        EXPECT_NEAR(ball->getMass(), 0.5f, 0.5f * 1e-5f) << "radius " << r;
    }
    EXPECT_FLOAT_EQ(NxGetUtilLib()->NxComputeSphereDensity(3, 5), 5 / (4.0f / 3.0f * NxPi * 27));
}

TEST(Simulation, StaticBoxHoldsAFallingSphere)
{
    TestScene s;
    s.ground();
    NxActor *box = s.staticBox(NxVec3(0, 0, 0), NxVec3(5, 3, 5));
    NxActor *ball = s.sphere(NxVec3(0, 10, 0), 1, 5);
    NxMat34 before = box->getGlobalPose();
    s.step(300);
    NxMat34 after = box->getGlobalPose();
    EXPECT_EQ(after.t, before.t);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(after.M.getRow(r), before.M.getRow(r));
    EXPECT_FALSE(box->isDynamic());
    EXPECT_NEAR(ball->getGlobalPosition().y, 4.0f, 0.05f); // resting on the top face at y = 3
}

TEST(Simulation, ForceActsOverTheWholeStep)
{
    TestScene s(NxVec3(0, 0, 0));
    NxActor *ball = s.sphere(NxVec3(0, 0, 0), 1, 5);
    ball->addForce(NxVec3(-2000, 0, 0), NX_FORCE, true);
    s.step();
    // impulse = F * 1/60 s on 5 kg
    EXPECT_NEAR(ball->getLinearVelocity().x, -2000.0f / 60.0f / 5.0f, 1e-3);
    s.step();
    EXPECT_NEAR(ball->getLinearVelocity().x, -2000.0f / 60.0f / 5.0f, 1e-3); // acts only once
}

TEST(Simulation, ForceWakesASleepingBody)
{
    TestScene s;
    s.ground();
    NxActor *ball = s.sphere(NxVec3(0, 1, 0), 1, 5);
    s.step(300);
    ASSERT_TRUE(ball->isSleeping());
    ball->addForce(NxVec3(0, 0, 1000), NX_FORCE, true);
    s.step();
    EXPECT_FALSE(ball->isSleeping());
    EXPECT_GT(ball->getLinearVelocity().z, 1.0f);
}

TEST(Simulation, KinematicBodyIgnoresGravityAndForces)
{
    TestScene s;
    NxBodyDesc body;
    body.flags = NX_BF_KINEMATIC;
    NxSphereShapeDesc shape;
    NxActorDesc desc;
    desc.shapes.push_back(&shape);
    desc.body = &body;
    desc.density = 1;
    desc.globalPose.t = NxVec3(0, 10, 0);
    NxActor *actor = s.scene->createActor(desc);
    ASSERT_NE(actor, nullptr);
    EXPECT_TRUE(actor->readBodyFlag(NX_BF_KINEMATIC));
    actor->addForce(NxVec3(100, 0, 0));
    s.step(30);
    EXPECT_EQ(actor->getGlobalPosition(), NxVec3(0, 10, 0));
    actor->clearBodyFlag(NX_BF_KINEMATIC);
    s.step(30);
    EXPECT_LT(actor->getGlobalPosition().y, 9.0f);
}

// Bodies that stopped moving in the world, asleep or static, are still where collisions find
// them: after a move by hand, asleep on the ground, put to sleep in the air.
TEST(Simulation, SleepingAndMovedBodiesStillCollide)
{
    TestScene s;
    s.ground();
    NxActor *box = s.staticBox(NxVec3(0, 3, 0), NxVec3(5, 3, 5));
    NxActor *resting = s.sphere(NxVec3(30, 1, 0), 1, 5);
    NxActor *hanging = s.sphere(NxVec3(-30, 8, 0), 1, 5);
    hanging->putToSleep();
    s.step(300);
    ASSERT_TRUE(resting->isSleeping());
    ASSERT_TRUE(hanging->isSleeping());
    EXPECT_EQ(hanging->getGlobalPosition(), NxVec3(-30, 8, 0));

    box->setGlobalPosition(NxVec3(0, 3, 20));
    NxActor *onMovedBox = s.sphere(NxVec3(0, 10, 20), 1, 5);
    NxActor *whereTheBoxWas = s.sphere(NxVec3(0, 10, 0), 1, 5);
    NxActor *rolling = s.sphere(NxVec3(24, 1, 0), 1, 5);
    rolling->setLinearVelocity(NxVec3(8, 0, 0));
    NxActor *falling = s.sphere(NxVec3(-30, 14, 0), 1, 5);
    s.step(300);

    EXPECT_NEAR(onMovedBox->getGlobalPosition().y, 7, 0.05f);
    EXPECT_NEAR(whereTheBoxWas->getGlobalPosition().y, 1, 0.05f);
    EXPECT_GT(resting->getGlobalPosition().x, 31) << "the rolling ball went through the resting one";
    EXPECT_LT(rolling->getGlobalPosition().x, resting->getGlobalPosition().x);
    EXPECT_NEAR(hanging->getGlobalPosition().y, 1, 0.05f) << "woken by the ball that fell on it";
    EXPECT_GT(falling->getGlobalPosition().y, 1.5f) << "the falling ball went through the hanging one";
}

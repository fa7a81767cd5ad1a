// Descriptors the engine cannot simulate are refused, and nothing is half-created.
#include <cmath>
#include <limits>

#include "tests/physics/test_scene.h"

namespace {

struct Case {
    const char *what;
    // A plain function pointer, so the table's lambdas can capture nothing; they reach kNaN only
    // because it sits at namespace scope.
    void (*spoil)(NxActorDesc &, NxBodyDesc &, NxSphereShapeDesc &);
};

// NaN makes every ordered comparison false, so a check such as `radius <= 0` would let it through.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Each entry makes one change to a descriptor set that was valid before it, so a refusal can be
// pinned on that change.
const Case kInvalid[] = {
    {"zero radius", [](NxActorDesc &, NxBodyDesc &, NxSphereShapeDesc &s) { s.radius = 0; }},
    {"negative radius", [](NxActorDesc &, NxBodyDesc &, NxSphereShapeDesc &s) { s.radius = -1; }},
    {"NaN radius", [](NxActorDesc &, NxBodyDesc &, NxSphereShapeDesc &s) { s.radius = kNaN; }},
    {"no mass, no density", [](NxActorDesc &a, NxBodyDesc &, NxSphereShapeDesc &) { a.density = 0; }},
    {"negative density", [](NxActorDesc &a, NxBodyDesc &, NxSphereShapeDesc &) { a.density = -1; }},
    {"negative body mass", [](NxActorDesc &, NxBodyDesc &b, NxSphereShapeDesc &) { b.mass = -1; }},
    {"NaN position", [](NxActorDesc &a, NxBodyDesc &, NxSphereShapeDesc &) { a.globalPose.t.x = kNaN; }},
    {"no shapes", [](NxActorDesc &a, NxBodyDesc &, NxSphereShapeDesc &) { a.shapes.clear(); }},
    {"null shape", [](NxActorDesc &a, NxBodyDesc &, NxSphereShapeDesc &) { a.shapes[0] = nullptr; }},
};

} // namespace

TEST(Descriptors, InvalidActorsAreRefusedWhole)
{
    // One scene serves all the cases, so an actor left behind by one case would also fail the
    // count in those after it.
    TestScene s;
    for (const Case &c : kInvalid) {
        NxSphereShapeDesc sphere;
        NxBodyDesc body;
        NxActorDesc actor;
        // The actor keeps pointers to these locals, so spoiling the sphere or body later still
        // changes what the actor describes.
        actor.shapes.push_back(&sphere);
        actor.body = &body;
        actor.density = 1;
        // Proves the starting point is valid; otherwise a mistake in the setup could pass for the
        // expected refusal.
        ASSERT_TRUE(actor.isValid());
        c.spoil(actor, body, sphere);
        EXPECT_FALSE(actor.isValid()) << c.what;
        EXPECT_EQ(s.scene->createActor(actor), nullptr) << c.what;
        EXPECT_EQ(s.scene->getNbActors(), 0u) << c.what;
    }
}

TEST(Descriptors, ShapeLimits)
{
    NxBoxShapeDesc box;
    box.dimensions = NxVec3(1, -0.1f, 1);
    EXPECT_FALSE(box.isValid());
    box.dimensions = NxVec3(0, 0, 0); // a flat box is allowed
    EXPECT_TRUE(box.isValid());
    NxCapsuleShapeDesc capsule;
    capsule.height = -1;
    EXPECT_FALSE(capsule.isValid());
    NxPlaneShapeDesc plane;
    plane.normal = NxVec3(0, 0, 0);
    EXPECT_FALSE(plane.isValid());
    NxConvexShapeDesc convex; // no mesh
    EXPECT_FALSE(convex.isValid());
    NxTriangleMeshShapeDesc mesh;
    EXPECT_FALSE(mesh.isValid());
}

TEST(Descriptors, PlanesAreStaticOnly)
{
    TestScene s;
    NxPlaneShapeDesc plane;
    NxBodyDesc body;
    body.mass = 1;
    NxActorDesc actor;
    actor.shapes.push_back(&plane);
    actor.body = &body;
    EXPECT_FALSE(actor.isValid());
    EXPECT_EQ(s.scene->createActor(actor), nullptr);
    // Only the body is removed, so the same plane being accepted now shows that the body caused
    // the refusal.
    actor.body = nullptr;
    EXPECT_NE(s.scene->createActor(actor), nullptr);
}

TEST(Descriptors, DefaultsAreValid)
{
    EXPECT_TRUE(NxSphereShapeDesc().isValid());
    EXPECT_TRUE(NxBoxShapeDesc().isValid());
    EXPECT_TRUE(NxCapsuleShapeDesc().isValid());
    EXPECT_TRUE(NxPlaneShapeDesc().isValid());
    EXPECT_TRUE(NxBodyDesc().isValid());
    EXPECT_TRUE(NxSceneDesc().isValid());
}

TEST(Descriptors, NullArgumentsAreHarmless)
{
    TestScene s;
    NxSphere sphere;
    NxGetUtilLib()->NxComputeSphere(sphere, 0, nullptr);
    EXPECT_EQ(sphere.radius, 0);
    s.scene->setUserContactReport(nullptr);
    s.scene->setActorGroupPairFlags(1, 2, NX_NOTIFY_ON_START_TOUCH);
    s.staticBox(NxVec3(0, 0, 0), NxVec3(1, 1, 1), 1);
    s.sphere(NxVec3(0, 2, 0), 1, 1, 0, 2);
    s.step(30); // contacts with no report registered
    EXPECT_EQ(NxCreatePhysicsSDK(0x02070000), nullptr); // another version
    // Starts at a different value from the one expected, so the last check passes only if the call
    // writes the error.
    NxSDKCreateError error = NXCE_NO_ERROR;
    EXPECT_EQ(NxCreatePhysicsSDK(1, nullptr, nullptr, NxPhysicsSDKDesc(), &error), nullptr);
    EXPECT_EQ(error, NXCE_WRONG_VERSION);
}

TEST(Descriptors, BoundingSphereCoversItsPoints)
{
    // The first two points are 2 apart, so no covering sphere has a radius below 1, and the unit
    // sphere at the origin reaches that.
    const NxVec3 points[] = {NxVec3(-1, 0, 0), NxVec3(1, 0, 0), NxVec3(0, 1, 0), NxVec3(0, 0, 1)};
    NxSphere sphere;
    NxGetUtilLib()->NxComputeSphere(sphere, 4, points);
    for (const NxVec3 &p : points)
        EXPECT_LE((p - sphere.center).magnitude(), sphere.radius * 1.0001f);
    // Rules out a loose fit: centred on the middle of the points' bounding box, (0, 0.5, 0.5), a
    // sphere would need radius sqrt(1.5), about 1.22.
    EXPECT_LT(sphere.radius, 1.2f);
}

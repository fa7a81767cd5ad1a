// Mesh bodies in a real scene: what is cooked from a model file, how it behaves, and what a
// model that cannot become a body leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "mesh/mesh.h"
#include "physics/nx/NxPhysics.h"

namespace {

std::string fixture(const char *name)
{
    return std::string(FORTRESS_SOURCE_DIR) + "/tests/mesh/fixtures/" + name;
}

// Each test gets its own SDK and a scene with gravity and a static ground plane at y = 0. Tests
// delete the bodies they build before TearDown releases the SDK those bodies were made with.
class Bodies : public ::testing::Test {
protected:
    void SetUp() override
    {
        sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
        NxSceneDesc desc;
        desc.gravity = NxVec3(0, -9.8f, 0);
        scene = sdk->createScene(desc);
        // Four substeps of 1/240 s make up exactly the 1/60 s that step() simulates for each
        // frame.
        scene->setTiming(1.0f / 240.0f, 4, NX_TIMESTEP_FIXED);
        NxPlaneShapeDesc plane;
        NxActorDesc ground;
        ground.shapes.push_back(&plane);
        scene->createActor(ground);
    }
    void TearDown() override { NxReleasePhysicsSDK(sdk); }

    // One second is 60 frames. The fetch does not block, so the inner loop polls until the results
    // are in; only then may poses be read or the next frame begin.
    void step(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            scene->simulate(1.0f / 60.0f);
            while (!scene->fetchResults(NX_RIGID_BODY_FINISHED, false)) {
            }
        }
    }
    // Builds a body and returns what it printed.
    std::string build(Mesh *&body, const char *file, NxVec3 at, float mass, bool convex)
    {
        // The capture spans the constructor alone. The text is the return value, so the body comes
        // back through the reference, and the caller owns it.
        testing::internal::CaptureStdout();
        body = new Mesh(fixture(file), at, mass, convex, sdk, scene);
        return testing::internal::GetCapturedStdout();
    }

    NxPhysicsSDK *sdk = nullptr;
    NxScene *scene = nullptr;
};

} // namespace

TEST_F(Bodies, TriangleMeshUsesCombinedIndicesAndFirstThreeCorners)
{
    Mesh *body = nullptr;
    std::string out = build(body, "two_meshes.obj", NxVec3(0, 0, 0), 0, false);
    EXPECT_NE(out.find("2\nmesh 0\nmesh 1\ntotalFaces = 2\n"), std::string::npos) << out;
    ASSERT_NE(body->actor, nullptr);
    NxShape *shape = body->actor->getShapes()[0];
    ASSERT_NE(shape->isTriangleMesh(), nullptr);
    // The shape's userData points to the mesh's descriptor, which lets the test read the vertices
    // and indices as they were handed over.
    auto *desc = static_cast<NxTriangleMeshDesc *>(shape->userData);
    ASSERT_NE(desc, nullptr);
    ASSERT_EQ(desc->numTriangles, 2u);
    ASSERT_EQ(desc->numVertices, 7u);
    const auto *tri = static_cast<const NxU32 *>(desc->triangles);
    // The second mesh's indices are shifted by the first one's four vertices: its 0, 1, 2 become
    // 4, 5, 6. Unshifted, both triangles would use the first mesh's corners.
    EXPECT_EQ(std::vector<NxU32>(tri, tri + 6), (std::vector<NxU32>{0, 1, 2, 4, 5, 6}));
    const auto *points = static_cast<const float *>(desc->points);
    // Three floats make a vertex, so vertex 5, the second of the second mesh, has its x at index
    // 15 and its y at 16.
    EXPECT_FLOAT_EQ(points[3 * 5 + 0], 1.5f); // vertex (1, 1, 0) enlarged by half
    EXPECT_FLOAT_EQ(points[3 * 5 + 1], 1.5f);
    EXPECT_FALSE(body->actor->isDynamic());
    EXPECT_TRUE(body->hullPoints.empty());
    delete body;
}

TEST_F(Bodies, ConvexBodyIsNamedTurnedAndComesToRestOnTheGround)
{
    Mesh *body = nullptr;
    std::string out = build(body, "rock.obj", NxVec3(0, 5, 0), 2, true);
    EXPECT_NE(out.find("-- 3.105 1.56 2.325 -- \n"), std::string::npos) << out;
    ASSERT_NE(body->actor, nullptr);
    EXPECT_STREQ(body->actor->getName(), "mesh");
    EXPECT_TRUE(body->actor->isDynamic());
    NxMat33 turn = body->actor->getGlobalOrientation();
    // A rotation that sends x to -x and z to -z must leave y alone, so these two axes settle the
    // whole turn.
    EXPECT_NEAR((turn * NxVec3(1, 0, 0)).x, -1, 1e-5); // half a turn about y: (x, y, z) -> (-x, y, -z)
    EXPECT_NEAR((turn * NxVec3(0, 0, 1)).z, -1, 1e-5);
    EXPECT_EQ(body->hullPoints.size(), 8u);

    // The mass is the hull's volume at the density of the sample's bounding sphere.
    NxConvexMeshDesc hull;
    ASSERT_TRUE(body->actor->getShapes()[0]->isConvexMesh()->getConvexMesh().saveToDesc(hull));
    // The reading below takes the points as packed floats and the indices as 32-bit, without
    // looking at the descriptor's strides or flags.
    const auto *p = static_cast<const float *>(hull.points);
    const auto *t = static_cast<const NxU32 *>(hull.triangles);
    double volume = 0;
    for (NxU32 i = 0; i < hull.numTriangles; ++i) {
        NxVec3 a(p + 3 * t[3 * i]), b(p + 3 * t[3 * i + 1]), c(p + 3 * t[3 * i + 2]);
        // Each triangle forms a tetrahedron with the origin, of signed volume a . (b x c) / 6.
        // With all triangles wound the same way the parts outside the hull cancel, so the origin
        // may lie anywhere. Corners at 1 on each axis give 1/6.
        volume += a.dot(b.cross(c)) / 6.0;
    }
    NxSphere sphere;
    NxGetUtilLib()->NxComputeSphere(sphere, NxU32(body->hullPoints.size()), body->hullPoints.data());
    // The mass passed in, 2, is spread over the sphere's volume, and the hull takes its share: one
    // filling a quarter of the sphere would weigh 0.5. The actor is therefore lighter than the
    // mass asked for.
    float expected = float(2 * volume / (4.0 / 3.0 * NxPi * std::pow(sphere.radius, 3)));
    EXPECT_NEAR(body->actor->getMass(), expected, expected * 0.01f);

    step(600);
    EXPECT_TRUE(body->actor->isSleeping());
    // The lowest hull point now touches the ground.
    NxMat34 pose = body->actor->getGlobalPose();
    // hullPoints are in the body's own frame, so each goes through the pose before its height is
    // compared.
    float lowest = 1e9f;
    for (const NxVec3 &q : body->hullPoints)
        lowest = std::min(lowest, (pose * q).y);
    EXPECT_NEAR(lowest, 0, 0.03f);
    delete body;
}

TEST_F(Bodies, BoxShapedModelSamplesAllEightCorners)
{
    Mesh *body = nullptr;
    build(body, "cube.obj", NxVec3(0, 5, 0), 1, true);
    ASSERT_NE(body->actor, nullptr);
    ASSERT_EQ(body->hullPoints.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i)
        for (std::size_t j = i + 1; j < 8; ++j)
            EXPECT_NE(body->hullPoints[i], body->hullPoints[j]) << i << " " << j;
    NxConvexMeshDesc hull;
    body->actor->getShapes()[0]->isConvexMesh()->getConvexMesh().saveToDesc(hull);
    EXPECT_EQ(hull.numVertices, 8u);
    // Six square sides of two triangles each; a closed triangulated hull of 8 corners has 2 * 8 -
    // 4 = 12.
    EXPECT_EQ(hull.numTriangles, 12u);
    delete body;
}

TEST_F(Bodies, MassZeroGivesAStaticConvexBody)
{
    Mesh *body = nullptr;
    build(body, "rock.obj", NxVec3(0, 5, 0), 0, true);
    ASSERT_NE(body->actor, nullptr);
    EXPECT_FALSE(body->actor->isDynamic());
    step(60);
    // Exact equality is meant: a second of free fall would take a dynamic body almost 5 units
    // down.
    EXPECT_EQ(body->actor->getGlobalPosition(), NxVec3(0, 5, 0));
    delete body;
}

TEST_F(Bodies, StaticTriangleMeshHoldsAFallingSphere)
{
    Mesh *body = nullptr;
    build(body, "floor.obj", NxVec3(0, 2, 0), 0, false);
    ASSERT_NE(body->actor, nullptr);
    NxSphereShapeDesc sphere;
    sphere.radius = 0.5f;
    NxBodyDesc bodyDesc;
    NxActorDesc desc;
    desc.shapes.push_back(&sphere);
    // The body descriptor makes the actor dynamic, and the density gives it its mass from the
    // sphere's volume.
    desc.body = &bodyDesc;
    desc.density = 1;
    desc.globalPose.t = NxVec3(1, 6, 1);
    NxActor *ball = scene->createActor(desc);
    step(300);
    // The floor lies at 2 and the radius is 0.5, so the centre rests at 2.5. A ball that fell
    // through would end on the ground plane at 0.5.
    EXPECT_NEAR(ball->getGlobalPosition().y, 2.5f, 0.05f);
    delete body;
}

TEST_F(Bodies, ModelsThatCannotBecomeBodiesLeaveThemEmpty)
{
    struct Case {
        const char *file;
        bool convex;
        const char *said; // a line the body prints on the way
    };
    const Case cases[] = {
        {"missing.obj", true, ""},
        {"one_point.obj", true, "nao deu essa mesh\n"},
        {"no_vertices.obj", true, ""},
        {"no_vertices.obj", false, ""},
    };
    for (const Case &c : cases) {
        // Counted anew for each case, since the ground is already in the scene; a failed model
        // must add no actor.
        NxU32 before = scene->getNbActors();
        Mesh *body = nullptr;
        std::string out = build(body, c.file, NxVec3(0, 1, 0), 1, c.convex);
        EXPECT_NE(out.find(c.said), std::string::npos) << c.file << ": " << out;
        // A failed build still yields a Mesh object, which tells of the failure through isEmpty()
        // and has to be deleted like any other.
        EXPECT_TRUE(body->isEmpty()) << c.file;
        EXPECT_EQ(scene->getNbActors(), before) << c.file;
        delete body;
    }
}

TEST_F(Bodies, FaceWithTwoCornersGivesNoTriangle)
{
    Mesh *body = nullptr;
    std::string out = build(body, "short_face.obj", NxVec3(0, 0, 0), 0, false);
    EXPECT_NE(out.find("totalFaces = 1\n"), std::string::npos) << out;
    ASSERT_NE(body->actor, nullptr);
    auto *desc = static_cast<NxTriangleMeshDesc *>(body->actor->getShapes()[0]->userData);
    EXPECT_EQ(desc->numTriangles, 1u);
    delete body;
}

// The axis sample of a six-cornered ramp repeats corners that lie in one plane: the body takes
// the hull of all its vertices instead of refusing a solid.
TEST_F(Bodies, ASolidWhoseSampleIsFlatStillBecomesABody)
{
    Mesh *body = nullptr;
    std::string out = build(body, "ramp.obj", NxVec3(0, 3, 0), 10, true);
    ASSERT_TRUE(body->actor) << out;
    EXPECT_EQ(out.find("nao deu essa mesh"), std::string::npos) << out;
    // The rock and the cube keep eight sampled points; six here shows that the sample was replaced
    // by the hull's own corners.
    EXPECT_EQ(body->hullPoints.size(), 6u); // the cooked hull's corners: all six
    step(240);
    // Resting on its largest face, the 6 x 12 base once enlarged by half: its lowest point on
    // the ground, its top 3 units up.
    float low = 1e30f, high = -1e30f;
    const NxMat34 pose = body->actor->getGlobalPose();
    for (const NxVec3 &p : body->hullPoints) {
        low = std::fmin(low, (pose * p).y);
        high = std::fmax(high, (pose * p).y);
    }
    EXPECT_NEAR(low, 0, 0.05f);
    // The height of 3 is the model's 2 enlarged by half. Together with the low point it shows
    // which face the ramp lies on.
    EXPECT_NEAR(high, 3, 0.05f);
    delete body;
}

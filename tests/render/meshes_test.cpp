// What mesh and wheel shapes show: convex and triangle meshes where their poses put them,
// height fields lit by ambient light alone, wheels as short steerable cylinders, and the shared
// triangle arrays surviving a smaller mesh and a failed allocation.
#include "render/meshes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "render/actors.h"
#include "tests/render/fakes.h"
#include "tests/render/view.h"

namespace {

// Large array allocations fail while this is set, as they would when memory runs out.
bool gRefuseLargeArrays = false;
const std::size_t LARGE_ARRAY_BYTES = 512 * 1024;

} // namespace

void *operator new[](std::size_t size)
{
    if (gRefuseLargeArrays && size >= LARGE_ARRAY_BYTES)
        throw std::bad_alloc();
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    if (gRefuseLargeArrays && size >= LARGE_ARRAY_BYTES)
        return nullptr;
    return std::malloc(size ? size : 1);
}

void operator delete[](void *p) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }

namespace {

using view::Camera;
using view::Rgb;

// A unit block sitting 1.5 units along its shape's local +x, top face at local y = 1.
fake::Geometry offsetBlock()
{
    return fake::block(NxVec3(1, 0, -0.5f), NxVec3(2, 1, 0.5f));
}

// Turned 90 degrees about Y, local +x becomes world -z: the block's top centre lands at
// (x, 1, z - 1.5), and nothing is at the mirror position (x, 1, z + 1.5).
TEST(MeshShapes, AppearWhereTheirPosesPutThem)
{
    fake::Geometry geometry = offsetBlock();
    NxTriangleMeshDesc desc = fake::describe(geometry);
    fake::Convex convex(geometry, fake::at(-3, 0, 0, fake::turnY(90)));
    fake::TriangleMeshShape mesh(&desc, fake::at(3, 0, 0, fake::turnY(90)));
    fake::Actor actor({&convex, &mesh});
    fake::Scene scene({&actor});
    view::beginFrame(view::lookingDown(0, 12, 0));
    drawAllActors();
    testwin::Pixels pixels = testwin::readBack();

    Rgb top = view::lit(view::STATIC_COLOUR, 1);
    for (float x : {-3.0f, 3.0f}) {
        EXPECT_TRUE(view::shows(pixels, NxVec3(x, 1, -1.5f), top)) << "x = " << x;
        EXPECT_TRUE(view::shows(pixels, NxVec3(x, 1, 1.5f), view::BLACK)) << "x = " << x;
        EXPECT_TRUE(view::shows(pixels, NxVec3(x + 1.5f, 1, 0), view::BLACK)) << "x = " << x;
    }
}

// Without user data a triangle-mesh shape has nothing to draw; its actor's box still shows.
TEST(MeshShapes, TriangleMeshWithoutUserDataDrawsNothing)
{
    fake::Box box(NxVec3(1, 1, 1), fake::at(3, 0, 0));
    fake::TriangleMeshShape mesh(nullptr, fake::at(-3, 0, 0, fake::turnY(90)));
    fake::Actor actor({&box, &mesh});
    fake::Scene scene({&actor});
    view::beginFrame(view::lookingDown(0, 12, 0));
    drawAllActors();
    testwin::Pixels pixels = testwin::readBack();

    EXPECT_TRUE(view::shows(pixels, NxVec3(3, 1, 0), view::lit(view::STATIC_COLOUR, 1)));
    EXPECT_TRUE(view::shows(pixels, NxVec3(-3, 1, -1.5f), view::BLACK));
}

// A height field is lit by the global ambient light only; the box drawn after it in the same
// actor is lit by GL_LIGHT0 again. An ordinary mesh is lit like the box.
TEST(MeshShapes, HeightFieldIsLitByAmbientLightOnly)
{
    struct Case {
        std::string name;
        NxU32 axis;
        Rgb meshColour;
    };
    const Case cases[] = {
        {"ordinary mesh", NX_NOT_HEIGHTFIELD, view::lit(view::STATIC_COLOUR, 1)},
        {"height field along y", NX_Y, view::unlit(0.2f * 0.2f, 0.2f * 0.2f, 0.2f * 0.2f)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake::Geometry geometry = offsetBlock();
        NxTriangleMeshDesc desc = fake::describe(geometry, c.axis);
        fake::Box box(NxVec3(1, 1, 1), fake::at(3, 0, 0));
        fake::TriangleMeshShape mesh(&desc, fake::at(-3, 0, 0, fake::turnY(90)));
        fake::Actor actor({&box, &mesh}); // the mesh is drawn first
        fake::Scene scene({&actor});
        view::beginFrame(view::lookingDown(0, 12, 0));
        drawAllActors();
        testwin::Pixels pixels = testwin::readBack();

        EXPECT_TRUE(view::shows(pixels, NxVec3(-3, 1, -1.5f), c.meshColour));
        EXPECT_TRUE(view::shows(pixels, NxVec3(3, 1, 0), view::lit(view::STATIC_COLOUR, 1)));
    }
}

// A wheel of radius 0.5 is a cylinder of radius 0.5 and width 0.5 along its local X; steered by
// 90 degrees it turns about the end of its axle at x = -0.25.
TEST(WheelShape, IsACylinderSteeredAboutTheEndOfItsAxle)
{
    struct Case {
        std::string name;
        float steer; // radians
        std::vector<NxVec3> covered, clear;
    };
    const Case cases[] = {
        {"straight: x -0.25..0.25, z -0.5..0.5", 0,
         {{0, 0, 0.35f}, {0, 0, -0.35f}, {0.15f, 0, 0}, {-0.15f, 0, 0}},
         {{0.4f, 0, 0}, {-0.4f, 0, 0}, {0, 0, 0.65f}, {0, 0, -0.65f}}},
        {"steered 90 degrees: x -0.75..0.25, z -0.5..0", 1.5707964f,
         {{-0.6f, 0, -0.25f}, {0.1f, 0, -0.25f}, {-0.25f, 0, -0.4f}},
         {{0, 0, 0.35f}, {0.4f, 0, -0.25f}, {-0.9f, 0, -0.25f}, {-0.25f, 0, 0.15f}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake::Wheel wheel(0.5f, c.steer, fake::at(0, 0, 0));
        fake::Actor actor({&wheel}, fake::Motion::Awake);
        fake::Scene scene({&actor});
        view::beginFrame(view::lookingDown(0, 5, 0));
        drawAllActors();
        testwin::Pixels pixels = testwin::readBack();
        for (const NxVec3 &p : c.covered)
            EXPECT_TRUE(view::covered(pixels, p));
        for (const NxVec3 &p : c.clear)
            EXPECT_TRUE(view::shows(pixels, p, view::BLACK));
    }
}

void drawFloorTriangles(const fake::Geometry &g)
{
    drawFlatTriangles(g.triangleCount(), g.triangles.data(), g.points.data());
}

// After a mesh of 10 triangles, a mesh of 4 draws its own 4 and nothing of the 6 left over in
// the shared arrays.
TEST(FlatTriangles, SmallerMeshDrawsOnlyItsOwnTriangles)
{
    const float x0 = -5;
    view::beginFrame(view::lookingDown(0, 12, 0));
    drawFloorTriangles(fake::floorTriangles(10, x0));
    testwin::Pixels ten = testwin::readBack();
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(view::covered(ten, fake::floorTriangleCentre(i, x0))) << i;

    view::beginFrame(view::lookingDown(0, 12, 0));
    drawFloorTriangles(fake::floorTriangles(4, x0));
    testwin::Pixels four = testwin::readBack();
    const float white[3] = {1, 1, 1}; // no actor sets a colour here
    Rgb floor = view::lit(white, 1);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(view::shows(four, fake::floorTriangleCentre(i, x0), i < 4 ? floor : view::BLACK))
            << "triangle " << i;
}

// When the arrays cannot grow, the larger mesh is left out with a message, and the arrays the
// smaller meshes use are kept; once memory is back the larger mesh draws.
TEST(FlatTriangles, MeshThatCannotGetMemoryIsSkipped)
{
    const float x0 = -5;
    fake::Geometry small = fake::floorTriangles(4, x0);
    // 20000 triangles: the first 10 visible, the rest piled on the last of them.
    fake::Geometry large = fake::floorTriangles(10, x0);
    for (int i = 10; i < 20000; ++i)
        large.triangles.insert(large.triangles.end(), {27, 28, 29});

    view::beginFrame(view::lookingDown(0, 12, 0));
    drawFloorTriangles(small);
    testing::internal::CaptureStderr();
    gRefuseLargeArrays = true;
    drawFloorTriangles(large);
    gRefuseLargeArrays = false;
    std::string message = testing::internal::GetCapturedStderr();
    testwin::Pixels refused = testwin::readBack();
    EXPECT_EQ(message, "drawFlatTriangles: no memory for 20000 triangles, mesh not drawn\n");
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(i < 4 ? view::covered(refused, fake::floorTriangleCentre(i, x0))
                          : view::shows(refused, fake::floorTriangleCentre(i, x0), view::BLACK))
            << "triangle " << i;

    view::beginFrame(view::lookingDown(0, 12, 0));
    drawFloorTriangles(small);
    testwin::Pixels smallAgain = testwin::readBack();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(view::covered(smallAgain, fake::floorTriangleCentre(i, x0))) << i;

    view::beginFrame(view::lookingDown(0, 12, 0));
    drawFloorTriangles(large);
    testwin::Pixels grown = testwin::readBack();
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(view::covered(grown, fake::floorTriangleCentre(i, x0))) << i;
}

} // namespace

// What the actor pass shows: shapes where and as large as the engine says, in the colour of
// their actor's motion state, and the ground square with its grid.
#include "render/actors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/render/fakes.h"
#include "tests/render/view.h"

namespace {

using view::Camera;
using view::Rgb;

const float BOX_Y = 2.0f;

struct ExtentCase {
    std::string name;
    Camera camera;
    std::vector<NxVec3> inside;  // on the visible face, just inside its edges
    std::vector<NxVec3> outside; // just beyond them
    float nDotL;                 // light on the visible face, scaled normal included
};

// A box with half extents (1, 2, 3) at the identity pose, seen from above and from the front.
TEST(BoxShape, CoversItsHalfExtentsOnEachAxis)
{
    const std::vector<ExtentCase> cases = {
        {"from above: x -1..1, z -3..3 on the top face y = 2", view::lookingDown(0, 12, 0),
         {{-0.9f, 2, -2.9f}, {0.9f, 2, -2.9f}, {-0.9f, 2, 2.9f}, {0.9f, 2, 2.9f}},
         {{-1.15f, 2, 0}, {1.15f, 2, 0}, {0, 2, -3.15f}, {0, 2, 3.15f}},
         1.0f / 2},
        {"from the front: x -1..1, y -2..2 on the face z = 3", Camera{NxVec3(0, 0, 13), 0, 0},
         {{-0.9f, -1.9f, 3}, {0.9f, -1.9f, 3}, {-0.9f, 1.9f, 3}, {0.9f, 1.9f, 3}},
         {{-1.15f, 0.5f, 3}, {1.15f, 0.5f, 3}, {0.5f, -2.15f, 3}, {0.5f, 2.15f, 3}},
         1.0f / 3},
    };
    fake::Box box(NxVec3(1, 2, 3), fake::at(0, 0, 0));
    fake::Actor actor({&box});
    fake::Scene scene({&actor});
    for (const ExtentCase &c : cases) {
        SCOPED_TRACE(c.name);
        view::beginFrame(c.camera);
        drawAllActors();
        testwin::Pixels pixels = testwin::readBack();
        Rgb face = view::lit(view::STATIC_COLOUR, c.nDotL);
        for (const NxVec3 &p : c.inside)
            EXPECT_TRUE(view::shows(pixels, p, face));
        for (const NxVec3 &p : c.outside)
            EXPECT_TRUE(view::shows(pixels, p, view::BLACK));
    }
}

// A capsule of radius 0.5 and height 2 reaches y = +-1.5 through its end spheres and is 1 wide.
TEST(CapsuleShape, IsTwoSpheresJoinedByACylinder)
{
    fake::Capsule capsule(0.5f, 2.0f, fake::at(0, 0, 0));
    fake::Actor actor({&capsule});
    fake::Scene scene({&actor});
    view::beginFrame(Camera{NxVec3(0, 0, 10), 0, 0});
    drawAllActors();
    testwin::Pixels pixels = testwin::readBack();

    for (NxVec3 p : {NxVec3(0, 1.4f, 0), NxVec3(0, -1.4f, 0), NxVec3(0.4f, 0.3f, 0), NxVec3(-0.4f, 0.3f, 0),
                     NxVec3(0.4f, 1.0f, 0)})
        EXPECT_TRUE(view::covered(pixels, p));
    for (NxVec3 p : {NxVec3(0, 1.6f, 0), NxVec3(0, -1.6f, 0), NxVec3(0.6f, 0.3f, 0), NxVec3(-0.6f, 0.3f, 0)})
        EXPECT_TRUE(view::shows(pixels, p, view::BLACK));
}

// Four boxes, one per motion state, drawn in one pass: each top face shows its state's colour.
TEST(ActorColour, FollowsTheMotionState)
{
    struct Case {
        fake::Motion motion;
        const float *colour;
        float x;
    };
    const Case cases[] = {
        {fake::Motion::Static, view::STATIC_COLOUR, -6},
        {fake::Motion::Kinematic, view::STATIC_COLOUR, -2},
        {fake::Motion::Sleeping, view::SLEEPING_COLOUR, 2},
        {fake::Motion::Awake, view::AWAKE_COLOUR, 6},
    };
    std::vector<fake::Box> boxes;
    boxes.reserve(4);
    std::vector<fake::Actor> actors;
    actors.reserve(4);
    std::vector<NxActor *> list;
    for (const Case &c : cases) {
        boxes.emplace_back(NxVec3(1, 1, 1), fake::at(c.x, 0, 0));
        actors.emplace_back(std::vector<NxShape *>{&boxes.back()}, c.motion);
        list.push_back(&actors.back());
    }
    fake::Scene scene(list);
    view::beginFrame(view::lookingDown(0, 12, 0));
    drawAllActors();
    testwin::Pixels pixels = testwin::readBack();
    for (const Case &c : cases)
        EXPECT_TRUE(view::shows(pixels, NxVec3(c.x, 1, 0), view::lit(c.colour, 1)))
            << "box at x = " << c.x;
}

// The other shapes of an actor are drawn around a shape kind without a drawing, and an actor
// without shapes does not stop the pass.
TEST(ShapeDispatch, SkipsUnknownKindsAndShapelessActors)
{
    fake::Box left(NxVec3(1, 1, 1), fake::at(-3, 0, 0));
    fake::HeightField field(fake::at(0, 0, 0));
    fake::Box right(NxVec3(1, 1, 1), fake::at(3, 0, 0));
    fake::Actor empty({});
    fake::Actor actor({&left, &field, &right});
    fake::Scene scene({&empty, &actor});
    view::beginFrame(view::lookingDown(0, 12, 0));
    drawAllActors();
    testwin::Pixels pixels = testwin::readBack();
    Rgb top = view::lit(view::STATIC_COLOUR, 1);
    EXPECT_TRUE(view::shows(pixels, NxVec3(-3, 1, 0), top));
    EXPECT_TRUE(view::shows(pixels, NxVec3(3, 1, 0), top));
    EXPECT_TRUE(view::shows(pixels, NxVec3(0, 0, 0), view::BLACK));
}

// The plane's square faces the viewer on the side its normal points to, 0.1 below the plane
// through d times the unit normal, whatever the direction and length of the normal.
TEST(PlaneShape, FacesAlongItsNormal)
{
    struct Case {
        std::string name;
        NxVec3 normal;
        float d;
        Camera camera; // looking against the normal
    };
    const Case cases[] = {
        {"ground", {0, 1, 0}, 0, view::lookingDown(0, 10, 0)},
        {"facing +z", {0, 0, 1}, 0, Camera{NxVec3(0, 0, 10), 0, 0}},
        {"facing -z", {0, 0, -1}, 0, Camera{NxVec3(0, 0, -10), 180, 0}},
        {"facing +x", {1, 0, 0}, 0, Camera{NxVec3(10, 0, 0), -90, 0}},
        {"facing down", {0, -1, 0}, 0, Camera{NxVec3(0, -10, 0), 0, -90}},
        {"45 degrees, |n.z| = cos 45", {0, 0.70710677f, 0.70710677f}, 0,
         Camera{NxVec3(0, 7.0710678f, 7.0710678f), 0, 45}},
        {"steeper than 45 degrees", {0, 0.6f, 0.8f}, 0, Camera{NxVec3(0, 6, 8), 0, 36.869898f}},
        {"normal of length 2, d = 3: at y = 2.9", {0, 2, 0}, 3, view::lookingDown(0, 4, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake::Plane plane(c.normal, c.d);
        fake::Actor actor({&plane});
        view::beginFrame(c.camera);
        drawActorShapes(&actor);
        testwin::Pixels pixels = testwin::readBack();
        // Seen straight on from 10 units, the 2048-unit square fills the window.
        EXPECT_EQ(pixels.count(0, 0, pixels.width, pixels.height, view::groundColour(), 2),
                  pixels.width * pixels.height);
    }
}

// The ground actor gets the black line grid at whole world units; a plane that is not the
// first shape of its actor gets the square but no grid.
TEST(GroundGrid, LiesOnWholeUnitsAfterAFirstShapePlane)
{
    struct Case {
        std::string name;
        bool planeFirst;
    };
    for (const Case &c : {Case{"plane first", true}, Case{"plane second", false}}) {
        SCOPED_TRACE(c.name);
        fake::Plane plane(NxVec3(0, 1, 0), 0);
        fake::Box farAway(NxVec3(1, 1, 1), fake::at(0, -500, 0));
        fake::Actor actor(c.planeFirst ? std::vector<NxShape *>{&plane, &farAway}
                                       : std::vector<NxShape *>{&farAway, &plane});
        fake::Scene scene({&actor});
        view::beginFrame(view::lookingDown(0.5f, 10, 0.5f));
        drawAllActors();
        testwin::Pixels pixels = testwin::readBack();

        EXPECT_TRUE(view::shows(pixels, NxVec3(0.5f, 0, 0.5f), view::groundColour()));
        EXPECT_TRUE(view::shows(pixels, NxVec3(2.5f, 0, -1.5f), view::groundColour()));
        // Lines x = 0, x = 3 and z = 2, each looked for within a pixel of where it projects.
        for (NxVec3 onLine : {NxVec3(0, 0, 0.5f), NxVec3(3, 0, -1.5f), NxVec3(-1.5f, 0, 2)}) {
            view::Pixel p = view::project(onLine);
            int black = pixels.count(p.x - 1, p.yFromTop - 1, p.x + 2, p.yFromTop + 2, view::BLACK);
            if (c.planeFirst)
                EXPECT_GT(black, 0) << "no grid line at " << onLine.x << ", " << onLine.z;
            else
                EXPECT_EQ(black, 0) << "grid line at " << onLine.x << ", " << onLine.z;
        }
    }
}

} // namespace

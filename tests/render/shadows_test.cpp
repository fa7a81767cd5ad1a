// What the flat shadows show: a dark footprint straight below each solid shape whose origin is
// on or above the ground, the same colour for every actor, none for planes, wheels and
// triangle meshes.
#include "render/shadows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/actors.h"
#include "tests/render/fakes.h"
#include "tests/render/view.h"

namespace {

using view::Rgb;

// A sphere of radius 1 at (3, 5, 4) shadows a disc of radius 1 around (3, 0, 4); seen from
// above and to the side, the disc shows beside the sphere.
TEST(FlatShadow, SphereCastsADiscStraightBelowIt)
{
    fake::Sphere sphere(1, fake::at(3, 5, 4));
    fake::Actor actor({&sphere}, fake::Motion::Awake);
    fake::Scene scene({&actor});
    view::beginFrame(view::lookingDown(0, 16, 0));
    drawAllActors();
    testwin::Pixels pixels = testwin::readBack();

    // Towards the origin (away from the sphere) and across, at 0.8 and at 1.25 from the centre.
    const NxVec3 centre(3, 0, 4), inward(-0.6f, 0, -0.8f), across(0.8f, 0, -0.6f);
    for (NxVec3 p : {centre, centre + inward * 0.8f, centre + across * 0.8f, centre - across * 0.8f})
        EXPECT_TRUE(view::shows(pixels, p, view::shadowColour()));
    for (NxVec3 p : {centre + inward * 1.25f, centre + across * 1.25f, centre - across * 1.25f})
        EXPECT_TRUE(view::shows(pixels, p, view::BLACK));
}

// Floating solids off to the side: a static box and an awake sphere of one actor, a sleeping
// box of another. Every footprint has the one shadow colour; the plane of the ground actor, a
// triangle mesh and a wheel of the first actor cast none, so the ground shows there.
TEST(FlatShadow, SameColourForEveryActorAndOnlySolidShapes)
{
    fake::Geometry block = fake::block(NxVec3(-0.5f, -0.5f, -0.5f), NxVec3(0.5f, 0.5f, 0.5f));
    NxTriangleMeshDesc desc = fake::describe(block);

    fake::Plane ground(NxVec3(0, 1, 0), 0);
    fake::Sphere sphere(0.5f, fake::at(-4.5f, 4, 0.5f));
    fake::TriangleMeshShape mesh(&desc, fake::at(4.5f, 4, 0.5f));
    fake::Wheel wheel(0.5f, 0, fake::at(0.5f, 4, -4.5f));
    fake::Box box(NxVec3(0.5f, 0.5f, 0.5f), fake::at(0.5f, 4, 4.5f));
    fake::Box sleeper(NxVec3(0.5f, 0.5f, 0.5f), fake::at(-4.5f, 4, -4.5f));
    fake::Actor groundActor({&ground});
    fake::Actor mixed({&sphere, &mesh, &wheel, &box}, fake::Motion::Awake);
    fake::Actor sleeping({&sleeper}, fake::Motion::Sleeping);
    fake::Scene scene({&groundActor, &mixed, &sleeping});
    view::beginFrame(view::lookingDown(0, 12, 0));
    drawAllActors();
    testwin::Pixels pixels = testwin::readBack();

    struct Footprint {
        std::string what;
        NxVec3 at;
        Rgb colour;
    };
    const Footprint footprints[] = {
        {"sphere", {-4.5f, 0, 0.5f}, view::shadowColour()},
        {"box", {0.5f, 0, 4.5f}, view::shadowColour()},
        {"sleeping box", {-4.5f, 0, -4.5f}, view::shadowColour()},
        {"triangle mesh", {4.5f, 0, 0.5f}, view::groundColour()},
        {"wheel", {0.5f, 0, -4.5f}, view::groundColour()},
        {"open ground", {2.5f, 0, 2.5f}, view::groundColour()},
    };
    for (const Footprint &f : footprints)
        EXPECT_TRUE(view::shows(pixels, f.at, f.colour)) << "below the " << f.what;
}

// The test is on the shape's own origin, not on its geometry: a convex block floating at
// y 4..5 above an origin at y = -0.01 casts no shadow; with the origin at y = 0 it does.
TEST(FlatShadow, OnlyForShapesWhoseOriginIsNotBelowTheGround)
{
    struct Case {
        float originY;
        bool shadow;
    };
    for (const Case &c : {Case{-0.01f, false}, Case{0.0f, true}}) {
        SCOPED_TRACE("origin at y = " + std::to_string(c.originY));
        fake::Convex convex(fake::block(NxVec3(-0.5f, 4, -0.5f), NxVec3(0.5f, 5, 0.5f)),
                            fake::at(4.5f, c.originY, 0.5f));
        fake::Actor actor({&convex});
        fake::Scene scene({&actor});
        view::beginFrame(view::lookingDown(0, 12, 0));
        drawAllActors();
        testwin::Pixels pixels = testwin::readBack();
        Rgb below = c.shadow ? view::shadowColour() : view::BLACK;
        EXPECT_TRUE(view::shows(pixels, NxVec3(4.5f, 0, 0.5f), below));
        Rgb blockTop = view::lit(view::STATIC_COLOUR, 1);
        EXPECT_TRUE(view::shows(pixels, NxVec3(4.5f, 5 + c.originY, 0.5f), blockTop));
    }
}

} // namespace

// What the other players' figures show: a body from the floor up to the eye in the player's own
// colour, a visor on the side the player looks to, turned with the yaw and tilted with the pitch,
// and a shadow on the floor, darker than it, that stops at the floor's edge.
#include "render/figures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/gl.h"
#include "render/actors.h"
#include "tests/render/fakes.h"
#include "tests/render/view.h"

namespace {

using view::Camera;
using view::Rgb;

const float kPi = 3.1415927f;
const float kEyeHeight = 1.8f; // above the floor, as the game stands the eye

// Where the player looks, and the head's up, for view angles in degrees as the game keeps them.
NxVec3 ahead(float yaw, float pitch)
{
    const float y = yaw * kPi / 180, p = pitch * kPi / 180;
    return NxVec3(std::sin(y) * std::cos(p), -std::sin(p), -std::cos(y) * std::cos(p));
}

NxVec3 headUp(float yaw, float pitch)
{
    const float y = yaw * kPi / 180, p = pitch * kPi / 180;
    return NxVec3(std::sin(y) * std::sin(p), std::cos(p), -std::cos(y) * std::sin(p));
}

NxVec3 headCentre(const PlayerFigure &f)
{
    return f.eye - NxVec3(0, FIGURE_HEAD_RADIUS, 0);
}

// The middle of the visor's front face.
NxVec3 visorFront(const PlayerFigure &f)
{
    return headCentre(f) + headUp(f.yaw, f.pitch) * (FIGURE_VISOR_HALF[1] * 0.4f) +
           ahead(f.yaw, f.pitch) * (FIGURE_HEAD_RADIUS - 0.02f + FIGURE_VISOR_HALF[2]);
}

PlayerFigure figureAt(NxVec3 eye, float yaw, float pitch, int number)
{
    PlayerFigure f;
    f.eye = eye;
    f.yaw = yaw;
    f.pitch = pitch;
    f.number = number;
    return f;
}

testwin::Pixels drawn(const Camera &camera, const PlayerFigure &figure, const FigureFloor &floor)
{
    view::beginFrame(camera);
    drawAllActors();
    drawFigures({figure}, floor);
    return testwin::readBack();
}

// Seen level from in front, 4 units off: the torso and the visor face the eye and the light.
// The head's top is the eye and the legs stand on the floor; each player has its own colour.
TEST(Figures, StandFromTheFloorToTheEyeInTheirOwnColour)
{
    fake::Scene scene({});
    const Camera front{NxVec3(0, 1, -4), 180, 0};
    for (int number = 0; number < PLAYER_COLOUR_COUNT; ++number) {
        SCOPED_TRACE("player " + std::to_string(number));
        const PlayerFigure f = figureAt(NxVec3(0, kEyeHeight, 0), 0, 360, number);
        const testwin::Pixels pixels = drawn(front, f, FigureFloor());
        const Rgb own = view::lit(PLAYER_COLOURS[number], 1);
        EXPECT_TRUE(view::shows(pixels, NxVec3(0, 1.0f, -FIGURE_TORSO_HALF_DEPTH), own));
        EXPECT_TRUE(view::shows(pixels, NxVec3(0, 0.06f, -FIGURE_LEGS_HALF_DEPTH), own));
        EXPECT_TRUE(view::shows(pixels, visorFront(f), view::lit(VISOR_COLOUR, 1)));
        EXPECT_TRUE(view::covered(pixels, NxVec3(0, kEyeHeight - 0.06f, 0)));
        EXPECT_TRUE(view::shows(pixels, NxVec3(0, kEyeHeight + 0.06f, 0), view::BLACK));
        EXPECT_TRUE(view::shows(pixels, NxVec3(0, -0.06f, -FIGURE_LEGS_HALF_DEPTH), view::BLACK));
        for (int other = 0; other < PLAYER_COLOUR_COUNT; ++other) {
            if (other != number) {
                EXPECT_FALSE(view::shows(pixels, NxVec3(0, 1.0f, -FIGURE_TORSO_HALF_DEPTH),
                                         view::lit(PLAYER_COLOURS[other], 1), 30))
                    << "the same as player " << other;
            }
        }
    }
}

// The visor shows where the view angles put it, and the head's own colour where the opposite
// angles would: turned left and right as seen from in front, tilted up and down from the side.
TEST(Figures, HeadTurnsWithTheYawAndTiltsWithThePitch)
{
    struct Case {
        std::string name;
        float yaw, pitch;
        float mirrorYaw, mirrorPitch; // where the visor is not
        bool fromTheSide;
    };
    const Case cases[] = {
        {"turned toward +x", 50, 360, -50, 360, false},
        {"turned toward -x", -50, 360, 50, 360, false},
        {"looking up", 0, 320, 0, 400, true},
        {"looking down", 0, 400, 0, 320, true},
    };
    fake::Scene scene({});
    const NxVec3 eye(0, kEyeHeight, 0);
    const NxVec3 centre = eye - NxVec3(0, FIGURE_HEAD_RADIUS, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PlayerFigure f = figureAt(eye, c.yaw, c.pitch, 0);
        const PlayerFigure mirror = figureAt(eye, c.mirrorYaw, c.mirrorPitch, 0);
        // From in front the visor's front face shows, lit by the cosine of the turn; from +x its
        // side face, square to the light. The spot on the other side lies inside the head's outline.
        Camera camera{NxVec3(0, centre.y, -4), 180, 0};
        NxVec3 visor = visorFront(f), notVisor = centre + (visorFront(mirror) - centre) * 0.8f;
        float nDotL = std::cos(c.yaw * kPi / 180);
        if (c.fromTheSide) {
            camera = Camera{NxVec3(4, centre.y, 0), -90, 0};
            const NxVec3 side(FIGURE_VISOR_HALF[0], 0, 0);
            visor = visorFront(f) - ahead(f.yaw, f.pitch) * FIGURE_VISOR_HALF[2] + side;
            notVisor = visorFront(mirror) - ahead(mirror.yaw, mirror.pitch) * FIGURE_VISOR_HALF[2] +
                       side;
            nDotL = 1;
        }
        const testwin::Pixels pixels = drawn(camera, f, FigureFloor());
        EXPECT_TRUE(view::shows(pixels, visor, view::lit(VISOR_COLOUR, nDotL), 3));
        const Rgb head = view::colourAt(pixels, notVisor);
        EXPECT_TRUE(head[0] > 60 && head[0] > 3 * head[1]) << "not the red head: " << int(head[0])
                                                           << ", " << int(head[1]) << ", "
                                                           << int(head[2]);
    }
}

// A figure at the +x edge of a fortress-like box (top at y = 3), facing +x, seen from above and
// beyond that edge: under the torso, beside the legs, its shadow is darker than the top there;
// past the edge, where the head reaches out, the box's side shows and no shadow hangs in the air.
TEST(Figures, ShadowDarkerThanTheFloorAndOnlyOnIt)
{
    fake::Box fortress(NxVec3(5, 3, 5), fake::at(0, 0, 0));
    fake::Actor actor({&fortress});
    fake::Scene scene({&actor});
    FigureFloor top;
    top.height = 3;
    top.minX = top.minZ = -5;
    top.maxX = top.maxZ = 5;
    const Camera beyond{NxVec3(11, 7, 0), -90, 35};
    const PlayerFigure f = figureAt(NxVec3(4.9f, 3 + kEyeHeight, 0), 90, 360, 1);

    view::beginFrame(beyond);
    drawAllActors();
    const testwin::Pixels bare = testwin::readBack();
    const testwin::Pixels pixels = drawn(beyond, f, top);

    const NxVec3 underTorso(4.9f, 3, 0.22f), pastTheEdge(5.06f, 3 + FIGURE_SHADOW_LIFT, 0);
    const Rgb shadow = view::colourAt(pixels, underTorso), floor = view::colourAt(bare, underTorso);
    EXPECT_TRUE(view::shows(pixels, underTorso,
                            view::unlit(FIGURE_SHADOW_COLOUR[0], FIGURE_SHADOW_COLOUR[1],
                                        FIGURE_SHADOW_COLOUR[2])));
    for (int k = 0; k < 3; ++k)
        EXPECT_LT(shadow[k], floor[k]) << "channel " << k;
    EXPECT_EQ(view::colourAt(pixels, pastTheEdge), view::colourAt(bare, pastTheEdge));
    EXPECT_NE(view::colourAt(bare, pastTheEdge), view::BLACK) << "the box's side should show there";
}

// Nothing of the figures' drawing state reaches what is drawn after them: a sphere beyond the
// floor's edge, drawn next, is lit and whole as without them.
TEST(Figures, LeaveTheDrawingAfterThemAsItWas)
{
    fake::Sphere sphere(1, fake::at(8, 1, 0));
    fake::Actor ball({&sphere}, fake::Motion::Awake);
    FigureFloor small;
    small.minX = small.minZ = -2;
    small.maxX = small.maxZ = 2;
    const Camera camera{NxVec3(4, 2, 8), 0, 0};
    const NxVec3 ballSpots[] = {NxVec3(8, 1, 1), NxVec3(7.3f, 1.5f, 0.6f), NxVec3(8.6f, 0.4f, 0.7f)};

    fake::Scene scene({&ball});
    view::beginFrame(camera);
    drawAllActors();
    const testwin::Pixels alone = testwin::readBack();

    view::beginFrame(camera);
    drawFigures({figureAt(NxVec3(0, kEyeHeight, 0), 30, 380, 2)}, small);
    drawAllActors();
    const testwin::Pixels after = testwin::readBack();
    for (const NxVec3 &p : ballSpots)
        EXPECT_EQ(view::colourAt(after, p), view::colourAt(alone, p));
    EXPECT_TRUE(view::covered(after, NxVec3(0, 1, 0.2f))) << "the figure should show";
}

} // namespace

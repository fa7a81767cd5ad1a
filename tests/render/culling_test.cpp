// Skipping what lies outside the view volume or behind a static box changes nothing in the
// window: frames of a long game's scene drawn with and without skipping are compared byte for
// byte from many views, and drawing done after the pass sees the same colour and normal.
#include "render/actors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/gl.h"
#include "render/occlusion.h"
#include "render/view_volume.h"
#include "tests/render/fakes.h"
#include "tests/render/view.h"

namespace {

using view::Camera;

// The ground, the fortress (half extents 5, 3, 5 around the origin) and a pile of enemies of
// radius 1 to 3 and projectiles of radius 0.1 lying around it and on its top, out to 100
// units, plus one shape of each other drawn kind, some tilted, some straddling the view edges.
struct LongGame {
    std::vector<std::shared_ptr<void>> shapes; // each deleted as its own fake kind
    std::vector<std::unique_ptr<fake::Actor>> actors;
    std::unique_ptr<fake::Scene> scene;

    template <class T>
    void add(std::shared_ptr<T> shape, fake::Motion motion = fake::Motion::Static)
    {
        NxShape *raw = shape.get();
        shapes.push_back(std::move(shape));
        actors.push_back(std::make_unique<fake::Actor>(std::vector<NxShape *>{raw}, motion));
    }

    explicit LongGame(int spheres)
    {
        add(std::make_shared<fake::Plane>(NxVec3(0, 1, 0), 0.0f));
        add(std::make_shared<fake::Box>(NxVec3(5, 3, 5), fake::at(0, 0, 0)));

        std::mt19937 random(20261215);
        std::uniform_real_distribution<float> unit(0, 1);
        const float radii[] = {1, 2, 3, 0.1f};
        const fake::Motion motions[] = {fake::Motion::Awake, fake::Motion::Sleeping};
        for (int i = 0; i < spheres; ++i) {
            float r = radii[i % 4];
            NxVec3 at;
            if (i % 10 == 0) { // on the fortress top
                at = NxVec3(-5 + 10 * unit(random), 3 + r, -5 + 10 * unit(random));
            } else {
                float distance = 6 + 94 * unit(random), angle = 2 * NxPi * unit(random);
                // Most lie on the ground; some are still flying, or sinking a little into it.
                float height = i % 7 == 0 ? 2 + 20 * unit(random) : r - 0.05f * unit(random);
                at = NxVec3(distance * std::cos(angle), height, distance * std::sin(angle));
            }
            add(std::make_shared<fake::Sphere>(r, fake::at(at.x, at.y, at.z)), motions[i % 2]);
        }

        add(std::make_shared<fake::Capsule>(0.5f, 2.0f, fake::at(8, 3, -6, fake::turnY(30))),
            fake::Motion::Awake);
        add(std::make_shared<fake::Wheel>(0.7f, 0.4f, fake::at(-7, 1, 9)));
        add(std::make_shared<fake::Convex>(fake::block(NxVec3(-1, 0, -1), NxVec3(1, 2, 1)),
                                           fake::at(12, 0, 4, fake::turnY(45))));
        add(std::make_shared<fake::Box>(NxVec3(1, 0.5f, 2), fake::at(-9, 0.5f, -9, fake::turnY(20))),
            fake::Motion::Sleeping);
        // Last, a box that most views leave out, and a sphere high in the sky whose shadow the
        // view up leaves out while it shows the sphere: the state the pass leaves behind is
        // theirs.
        add(std::make_shared<fake::Box>(NxVec3(1, 1, 1), fake::at(0, 1, 40)), fake::Motion::Awake);
        add(std::make_shared<fake::Sphere>(1.0f, fake::at(0, 30, -20)), fake::Motion::Awake);

        std::vector<NxActor *> list;
        for (auto &actor : actors)
            list.push_back(actor.get());
        scene = std::make_unique<fake::Scene>(list);
    }
};

// One frame: the pass, then a lit square in front of the eye that gives neither colour nor
// normal, so it shows the current colour and normal that the pass left behind.
testwin::Pixels frame(const Camera &camera, bool cull)
{
    gCullActors = cull;
    view::beginFrame(camera);
    glNormal3f(0, 0, 1);
    drawAllActors();
    glPushMatrix();
    glLoadIdentity();
    glBegin(GL_QUADS);
    glVertex3f(-0.02f, -0.02f, -0.2f);
    glVertex3f(0.02f, -0.02f, -0.2f);
    glVertex3f(0.02f, 0.02f, -0.2f);
    glVertex3f(-0.02f, 0.02f, -0.2f);
    glEnd();
    glPopMatrix();
    testwin::Pixels pixels = testwin::readBack();
    gCullActors = true;
    return pixels;
}

// The pixels that differ between a frame drawn whole and one drawn with skipping.
int pixelsSkippingChanges(const Camera &camera)
{
    testwin::Pixels everything = frame(camera, false);
    testwin::Pixels skipping = frame(camera, true);
    EXPECT_EQ(everything.rgb.size(), skipping.rgb.size());
    int count = 0;
    for (std::size_t i = 0; i + 2 < everything.rgb.size() && i + 2 < skipping.rgb.size(); i += 3)
        count += everything.rgb[i] != skipping.rgb[i] || everything.rgb[i + 1] != skipping.rgb[i + 1] ||
                 everything.rgb[i + 2] != skipping.rgb[i + 2];
    return count;
}

struct NamedView {
    std::string name;
    Camera camera;
};

TEST(ViewVolumeSkipping, LeavesEveryPixelAsDrawingEverything)
{
    LongGame game(600);
    const float eyeY = 4.8f;
    const NamedView views[] = {
        {"fortress top, north", {NxVec3(0, eyeY, 0), 0, 15}},
        {"fortress top, east", {NxVec3(0, eyeY, 0), 90, 15}},
        {"fortress top, south", {NxVec3(0, eyeY, 0), 180, 15}},
        {"fortress top, west", {NxVec3(0, eyeY, 0), 270, 15}},
        {"fortress corner, oblique", {NxVec3(4, eyeY, -3), 37, 5}},
        {"looking down at the pile", {NxVec3(20, 30, 10), 0, 90}},
        {"at the sky: a flying sphere without its shadow", {NxVec3(0, eyeY, 0), 0, -60}},
        {"from far out, the far plane cuts the pile", {NxVec3(0, 15, 130), 0, 8}},
        {"from far out, away from the pile: no box drawn", {NxVec3(0, 15, 130), 180, 8}},
        {"from the ground beside a sphere", {NxVec3(30, 0.5f, 30), 225, -3}},
    };
    for (const auto &v : views) {
        SCOPED_TRACE(v.name);
        EXPECT_EQ(pixelsSkippingChanges(v.camera), 0);
    }
}

// Rotation by degrees about any axis.
NxMat33 turn(float degrees, NxVec3 axis)
{
    NxQuat q;
    q.fromAngleAxis(degrees, axis);
    NxMat33 m;
    m.fromQuat(q);
    return m;
}

// Each kind with a known extent, close to the eye and large in the window, crosses the edges
// of the view as the eye turns round in small steps; its body and its shadow are never cut.
// The capsule and the wheel lie across the line of sight, so their ends cross the side edges
// first, and the box is tilted so that a corner does.
TEST(ViewVolumeSkipping, ShapesCrossingTheEdgesAreDrawnWhole)
{
    fake::Sphere sphere(1.5f, fake::at(0, 2, -6));
    fake::Box box(NxVec3(1, 0.5f, 2), fake::at(6, 1.5f, 0, turn(35, NxVec3(1, 1, 0))));
    fake::Capsule capsule(0.6f, 2.5f, fake::at(0, 2.5f, 6, turn(90, NxVec3(0, 0, 1))));
    fake::Wheel wheel(1.2f, 0.3f, fake::at(-6, 2, 0, turn(90, NxVec3(0, 1, 0))));
    fake::Actor ball({&sphere}, fake::Motion::Awake), block({&box}, fake::Motion::Sleeping),
        pill({&capsule}, fake::Motion::Awake), tyre({&wheel});
    fake::Scene scene({&ball, &block, &pill, &tyre});
    for (int yaw = 0; yaw < 360; yaw += 2)
        for (float pitch : {10.0f, 50.0f, -35.0f}) {
            SCOPED_TRACE("yaw " + std::to_string(yaw) + ", pitch " + std::to_string(pitch));
            Camera camera{NxVec3(0, 2, 0), float(yaw), pitch};
            EXPECT_EQ(pixelsSkippingChanges(camera), 0);
        }
}

// The volume of the game's perspective (60 degrees high, 4:3, near 0.1, far 100) for an eye at
// the origin looking along -z: at 10 units the view reaches 7.70 to either side and 5.77 up.
TEST(ViewVolume, ExcludesOnlySpheresWhollyOutsideOnePlane)
{
    struct Case {
        std::string name;
        NxVec3 centre;
        float radius;
        bool excluded;
    };
    const Case cases[] = {
        {"in front", {0, 0, -10}, 1, false},
        {"behind the eye", {0, 0, 10}, 1, true},
        {"behind but reaching past the near plane", {0, 0, 0.5f}, 1, false},
        {"left, 1.8 beyond the edge", {-10, 0, -10}, 1, true},
        {"left, reaching over the edge", {-10, 0, -10}, 2, false},
        {"right, 1.8 beyond the edge", {10, 0, -10}, 1, true},
        {"above, 1.9 beyond the edge", {0, 8, -10}, 1, true},
        {"above, reaching over the edge", {0, 8, -10}, 2.5f, false},
        {"below, 1.9 beyond the edge", {0, -8, -10}, 1, true},
        {"beyond the far plane", {0, 0, -102}, 1, true},
        {"reaching over the far plane", {0, 0, -100.5f}, 1, false},
    };
    view::beginFrame(Camera{NxVec3(0, 0, 0), 0, 0});
    ViewVolume volume = currentViewVolume();
    for (const Case &c : cases)
        EXPECT_EQ(volume.excludes(c.centre, c.radius), c.excluded) << c.name;

    // The same sphere seen by an eye turned round to face it is inside again.
    view::beginFrame(Camera{NxVec3(0, 0, 0), 180, 0});
    EXPECT_FALSE(currentViewVolume().excludes(NxVec3(0, 0, 10), 1));
}

// Shapes and shadows of the scene that a static box hides from the camera of the last
// beginFrame, as the pass decides it.
int hiddenByBoxes(fake::Scene &scene)
{
    Occluders occluders = currentOccluders(scene.getActors(), scene.getNbActors(), currentViewVolume());
    int hidden = 0;
    for (NxActor *actor : scene.actors)
        for (NxU32 i = 0; i < actor->getNbShapes(); ++i) {
            NxVec3 centre;
            float radius;
            if (!drawnBounds(actor->getShapes()[i], centre, radius))
                continue;
            hidden += occluders.hide(centre, radius);
            hidden += centre.y >= 0 && occluders.hide(NxVec3(centre.x, 0, centre.z), radius);
        }
    return hidden;
}

// Views where the fortress hides part of the pile: from its top looking out and down at
// several headings and pitches, from the ground beside it, and from high off a corner where
// three of its faces show. Each view must hide something, or it would prove nothing.
TEST(Occlusion, LeavesEveryPixelAsDrawingEverything)
{
    LongGame game(600);
    const float eyeY = 4.8f;
    const NamedView views[] = {
        {"fortress top, north, the game's pitch", {NxVec3(0, eyeY, 0), 0, 15}},
        {"fortress top, north-east", {NxVec3(0, eyeY, 0), 45, 15}},
        {"fortress top, south-east, steeper", {NxVec3(0, eyeY, 0), 130, 35}},
        {"fortress top, west, level", {NxVec3(0, eyeY, 0), 270, 0}},
        {"fortress top, looking far down", {NxVec3(0, eyeY, 0), 200, 60}},
        {"fortress top, straight down: no ground drawn at all", {NxVec3(0, eyeY, 0), 0, 90}},
        {"fortress top, near its edge", {NxVec3(4, eyeY, -3), 37, 25}},
        {"on the ground facing a wall", {NxVec3(15, 1, 2), 270, 0}},
        {"on the ground off a corner", {NxVec3(12, 0.5f, 12), 315, -2}},
        {"close to a wall, looking along it", {NxVec3(5.4f, 1.5f, 8), 0, 5}},
        {"high off a corner: three faces", {NxVec3(20, 12, 20), 315, 25}},
    };
    for (const auto &v : views) {
        SCOPED_TRACE(v.name);
        view::beginFrame(v.camera);
        EXPECT_GT(hiddenByBoxes(*game.scene), 0);
        EXPECT_EQ(pixelsSkippingChanges(v.camera), 0);
    }
}

// Spheres and shadows placed as close to the edge of what is hidden as a search in steps of
// 0.02 units finds, just inside (skipped) and just outside (drawn), behind the fortress, behind
// a static block turned about a slanted axis and behind a large sphere: no pixel of the edge
// changes.
TEST(Occlusion, ShapesAtTheEdgeOfTheHiddenRegionLeaveNoPixel)
{
    const Camera cameras[] = {
        {NxVec3(0, 4.8f, 0), 0, 15},
        {NxVec3(0, 4.8f, 0), 235, 40},
        {NxVec3(15, 1, 2), 270, 0},
        {NxVec3(20, 12, 20), 315, 25},
    };
    for (const Camera &camera : cameras) {
        SCOPED_TRACE("eye (" + std::to_string(camera.eye.x) + ", " + std::to_string(camera.eye.y) + ", " +
                     std::to_string(camera.eye.z) + "), yaw " + std::to_string(camera.yaw));
        fake::Box fortress(NxVec3(5, 3, 5), fake::at(0, 0, 0));
        fake::Box block(NxVec3(2, 1.5f, 1), fake::at(-14, 2, -6, turn(30, NxVec3(1, 2, 0.5f))));
        fake::Sphere boulder(3, fake::at(-4, 3, -16, turn(40, NxVec3(1, 1, 0))));
        fake::Plane ground(NxVec3(0, 1, 0), 0);
        fake::Actor groundActor({&ground}), fortressActor({&fortress}), blockActor({&block}),
            boulderActor({&boulder}, fake::Motion::Sleeping);
        std::vector<std::unique_ptr<fake::Sphere>> spheres;
        std::vector<std::unique_ptr<fake::Actor>> actors;
        NxActor *walls[] = {&fortressActor, &blockActor, &boulderActor};

        view::beginFrame(camera);
        Occluders occluders = currentOccluders(walls, 3, currentViewVolume());
        ASSERT_GT(occluders.regionCount, 0);
        // Along rays over the ground out of each box, through its front faces and out of the
        // side of what it hides: the last step hidden and the first seen, for a body on the
        // ground and for a shadow under a body high in the air.
        int hidden = 0;
        for (NxVec3 origin : {fortress.pose.t, block.pose.t, boulder.pose.t})
            for (int azimuth = 0; azimuth < 360; azimuth += 9)
                for (float r : {0.1f, 1.0f, 2.5f})
                    for (bool shadow : {false, true}) {
                        float a = float(azimuth) * NxPi / 180;
                        auto at = [&](float s) {
                            return NxVec3(origin.x + s * std::cos(a), shadow ? 0 : r,
                                          origin.z + s * std::sin(a));
                        };
                        bool before = false;
                        for (float s = 0; s < 60; s += 0.02f) {
                            bool now = occluders.hide(at(s), r);
                            if (before && !now) {
                                for (float edge : {s - 0.02f, s}) {
                                    NxVec3 c = at(edge);
                                    float y = shadow ? 25 : r;
                                    spheres.push_back(std::make_unique<fake::Sphere>(r, fake::at(c.x, y, c.z)));
                                    actors.push_back(std::make_unique<fake::Actor>(
                                        std::vector<NxShape *>{spheres.back().get()}, fake::Motion::Awake));
                                }
                                ++hidden;
                            }
                            before = now;
                        }
                    }
        std::vector<NxActor *> list = {&groundActor, &fortressActor, &blockActor, &boulderActor};
        for (auto &actor : actors)
            list.push_back(actor.get());
        fake::Scene scene(list);
        EXPECT_GT(hidden, 50);
        EXPECT_EQ(pixelsSkippingChanges(camera), 0);
    }
}

// The region behind the fortress, for the game's eye on its top (1.8 above it, looking out
// 15 degrees down) and an eye on the ground facing a wall, and the cone behind a boulder of
// radius 3 lying 30 units out, which covers 5.5 degrees either side of its centre as drawn.
// From the top, the line of sight over the top's near edge (y 3, z -5) meets a sphere of
// radius 0.5 on the ground at z -10.4.
TEST(Occlusion, HidesOnlySpheresWhollyBehindAnOccluder)
{
    struct Case {
        std::string name;
        Camera camera;
        NxVec3 centre;
        float radius;
        bool hidden;
    };
    const Camera top{NxVec3(0, 4.8f, 0), 0, 15}, ground{NxVec3(15, 1, 0), 270, 0};
    const Case cases[] = {
        {"on the ground below the line of sight over the edge", top, {0, 0.5f, -10}, 0.5f, true},
        {"farther out, its top above that line", top, {0, 0.5f, -11}, 0.5f, false},
        {"a projectile on the fortress top", top, {0, 3.1f, -3}, 0.1f, false},
        {"beside the fortress, seen past its side", top, {12, 0.5f, -8}, 0.5f, false},
        {"close behind the wall but tall enough to peek over", top, {0, 3, -12}, 3, false},
        {"behind the eye: hidden by the fortress all the same", top, {0, 0.5f, 10}, 0.5f, true},
        {"ground eye: right behind the fortress", ground, {-10, 1, 0}, 1, true},
        {"ground eye: behind, off to the side yet still covered", ground, {-10, 1, 9}, 1, true},
        {"ground eye: farther off to the side", ground, {-10, 1, 14}, 1, false},
        {"ground eye: between the eye and the wall", ground, {10, 1, 0}, 1, false},
        {"behind the boulder, 1.8 degrees off its centre", top, {0, 3, -45}, 0.5f, true},
        {"behind the boulder but 5.7 degrees off its centre", top, {4, 3, -45}, 0.5f, false},
        {"in front of the boulder", top, {0, 3, -25}, 0.5f, false},
        {"the boulder itself", top, {0, 3, -30}, 3, false},
        {"ground eye: behind, low enough to stay under the top", ground, {-12, 3, 0}, 3, true},
        {"ground eye: behind, reaching over the top", ground, {-12, 4, 0}, 3, false},
    };
    fake::Box fortress(NxVec3(5, 3, 5), fake::at(0, 0, 0));
    fake::Sphere boulder(3, fake::at(0, 3, -30));
    fake::Actor fortressActor({&fortress}), boulderActor({&boulder}, fake::Motion::Sleeping);
    NxActor *actors[] = {&fortressActor, &boulderActor};
    for (const Case &c : cases) {
        view::beginFrame(c.camera);
        Occluders occluders = currentOccluders(actors, 2, currentViewVolume());
        EXPECT_EQ(occluders.hide(c.centre, c.radius), c.hidden) << c.name;
    }
}

// The rows at the bottom of the window where the fortress's top hides the ground and its
// grid: from the game's eye looking out, up to the row where the top's far edge (y 3, z -5)
// crosses the window, less the margins; all of them looking straight down; none where the
// ground shows in the bottom row or the eye is below the plane. The pass leaves those rows out
// of the ground's drawing with the scissor test and leaves the test and its box as it found
// them; a caller's own scissor test is kept.
TEST(Occlusion, FortressTopHidesTheGroundInTheBottomRows)
{
    fake::Box fortress(NxVec3(5, 3, 5), fake::at(0, 0, 0));
    fake::Plane ground(NxVec3(0, 1, 0), 0);
    fake::Actor groundActor({&ground}), fortressActor({&fortress});
    NxActor *actors[] = {&groundActor, &fortressActor};
    auto hiddenRows = [&](const Camera &camera, float planeHeight) {
        view::beginFrame(camera);
        Occluders occluders = currentOccluders(actors, 2, currentViewVolume());
        return hiddenBottomRows(occluders, NxVec3(0, 1, 0), planeHeight);
    };

    const Camera game{NxVec3(0, 4.8f, 0), 0, 15};
    view::beginFrame(game);
    GLdouble model[16], projection[16], x, edgeRow, z;
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    gluProject(0, 3, -5, model, projection, viewport, &x, &edgeRow, &z);
    ASSERT_GT(edgeRow, 100);
    for (float height : {0.0f, -0.1f}) {
        int rows = hiddenRows(game, height);
        EXPECT_LE(rows, edgeRow);
        EXPECT_GE(rows, edgeRow - 4);
    }
    EXPECT_EQ(hiddenRows({NxVec3(0, 4.8f, 0), 0, 90}, 0), view::HEIGHT);
    EXPECT_EQ(hiddenRows({NxVec3(0, 4.8f, 0), 0, -20}, 0), 0);
    EXPECT_EQ(hiddenRows({NxVec3(15, 1, 0), 270, 0}, 0), 0);
    EXPECT_EQ(hiddenRows({NxVec3(0, 4.8f, 0), 0, 90}, 5), 0);

    fake::Scene scene({&groundActor, &fortressActor});
    for (bool callersTest : {false, true}) {
        SCOPED_TRACE(callersTest ? "the caller's scissor test on" : "the scissor test off");
        view::beginFrame(game);
        glScissor(1, 2, view::WIDTH - 3, view::HEIGHT - 4);
        if (callersTest)
            glEnable(GL_SCISSOR_TEST);
        EXPECT_EQ(pixelsSkippingChanges(game), 0);
        GLint box[4];
        glGetIntegerv(GL_SCISSOR_BOX, box);
        EXPECT_EQ(box[0], 1);
        EXPECT_EQ(box[1], 2);
        EXPECT_EQ(box[2], view::WIDTH - 3);
        EXPECT_EQ(box[3], view::HEIGHT - 4);
        EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), callersTest ? GL_TRUE : GL_FALSE);
        glDisable(GL_SCISSOR_TEST);
    }
}

// Where the box might not cover what lies behind it, or the test could not say by how much,
// nothing is hidden: each case would hide the sphere behind the wall in the plain game state.
TEST(Occlusion, HidesNothingWhereTheBoxMightNotCover)
{
    struct Case {
        std::string name;
        Camera camera;
        std::function<void()> change;
    };
    const Camera ground{NxVec3(15, 1, 0), 270, 0};
    const Case cases[] = {
        {"the plain game state hides it", ground, [] {}, },
        {"no depth test", ground, [] { glDisable(GL_DEPTH_TEST); }},
        {"no depth writes", ground, [] { glDepthMask(GL_FALSE); }},
        {"boxes pulled toward the eye", ground, [] { glEnable(GL_POLYGON_OFFSET_FILL); }},
        {"blending", ground, [] { glEnable(GL_BLEND); }},
        {"front faces culled", ground, [] { glCullFace(GL_FRONT); }},
        {"outlines only", ground, [] { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }},
        {"a camera that stretches", ground, [] { glScalef(1, 2, 1); }},
        {"a parallel projection", ground,
         [] {
             glMatrixMode(GL_PROJECTION);
             glLoadIdentity();
             glOrtho(-20, 20, -15, 15, 0.1, 100);
             glMatrixMode(GL_MODELVIEW);
         }},
        {"the eye inside the fortress", {NxVec3(0, 1, 0), 270, 0}, [] {}},
        {"the eye so close that the near plane could cut the wall", {NxVec3(5.05f, 1, 0), 270, 0}, [] {}},
    };
    fake::Box fortress(NxVec3(5, 3, 5), fake::at(0, 0, 0));
    fake::Actor staticActor({&fortress}), dynamicActor({&fortress}, fake::Motion::Sleeping);
    NxActor *statics[] = {&staticActor}, *dynamics[] = {&dynamicActor};
    const NxVec3 behind(-10, 1, 0);
    for (const Case &c : cases) {
        view::beginFrame(c.camera);
        c.change();
        bool hidden = currentOccluders(statics, 1, currentViewVolume()).hide(behind, 1);
        EXPECT_EQ(hidden, &c == &cases[0]) << c.name;
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glCullFace(GL_BACK);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    // A box that moves is no occluder, even asleep.
    view::beginFrame(ground);
    EXPECT_FALSE(currentOccluders(dynamics, 1, currentViewVolume()).hide(behind, 1));
}

} // namespace

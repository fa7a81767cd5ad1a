// Frame costs in a real window, each measured against its reference in the same run, the two
// timed in turns (A, B, A, B, ...) and compared by their medians; every frame ends with
// glutSwapBuffers and glFinish, as the game's frames do. Needs an X display. It prints:
// - per N of 100, 1000, 3000 spheres in view (ground, fortress, half of them asleep): ms per
//   frame of the game's actor pass, drawAllActors, and of its floor, the same picture with the
//   least work: the spheres and shadows the pass draws (it skips those out of sight), each set
//   pretransformed in one vertex buffer and drawn with one call, and the ground square and
//   grid without the rows the fortress hides, as the pass leaves them out. Their ratio is what
//   the pass's work per actor costs (matrices, state, display lists, the tests of what shows);
//   `worst ratio` is the largest. The two pictures are compared first and must match.
// - per N of 300, 1000, 3000 spheres lying around the fortress after a long game: ms per frame
//   of the game's view from the fortress top at four headings with the game's overlay, skipping
//   what cannot show, against the same frames drawing everything (`game view ratio`, the
//   largest), processor time of all threads, and what the HUD and the overlay add.
// - last, the model frames (model_frames.h): `model frame ms` and `model frame ratio`.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/controls.h"
#include "app/hud.h"
#include "app/player_extras.h"
#include "app/text.h"
#include "bench/frame/actor_floor.h"
#include "bench/frame/frame_timing.h"
#include "bench/frame/model_frames.h"
#include "common/gl.h"
#include "game/contacts.h"
#include "game/fortress.h"
#include "game/shooting.h"
#include "physics/scene.h"
#include "render/actors.h"

namespace {

const int WINDOW_WIDTH = 1024, WINDOW_HEIGHT = 768;
const NxVec3 EYE(0, 4.8f, 0); // the player's eye on top of the fortress
const float PITCH = 15;       // degrees down, the game's starting view
const float SPHERE_RADIUS = 1;
const int TURNS = 9;          // turns of each kind of frame; the median is the figure
const double TURN_MS = 300;   // a turn lasts about this long, and at least one call
// Share of pixels in which the floor's picture may differ from the pass's by more than a step of
// lighting's rounding: where a shadow and a grid line lie in one plane, pretransformed vertices
// and the pass's matrices round the depth tie apart (a few dozen pixels). One far sphere missing
// is about 150.
const double MAX_DIFFERING_SHARE = 1e-4;

bool gReshaped = false;
void onReshape(int w, int h)
{
    glViewport(0, 0, w, h);
    gReshaped = true;
}
void onDisplay() {}

void openWindow(int argc, char **argv)
{
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
    glutInitWindowSize(WINDOW_WIDTH, WINDOW_HEIGHT);
    glutCreateWindow("bench_frame");
    glutDisplayFunc(onDisplay);
    glutReshapeFunc(onReshape);
    for (int i = 0; i < 1000 && !gReshaped; ++i)
        glutMainLoopEvent();

    // The game's fixed state.
    const float ambient[4] = {0.0f, 0.1f, 0.5f, 0.0f};
    const float diffuse[4] = {0.7f, 0.7f, 0.7f, 0.0f};
    const float specular[4] = {0.5f, 0.5f, 0.5f, 0.0f};
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, double(WINDOW_WIDTH) / WINDOW_HEIGHT, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
}

// Clears and places the camera at the eye, turned by yaw (degrees), as the frame does before
// drawing the world, and turns lighting on.
void beginFrame(float yaw = 0)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glRotatef(PITCH, 1, 0, 0);
    glRotatef(yaw, 0, 1, 0);
    glTranslatef(-EYE.x, -EYE.y, -EYE.z);
    glEnable(GL_LIGHTING);
}

void endFrame()
{
    glDisable(GL_LIGHTING);
    glutSwapBuffers();
    glFinish();
}

// Sphere centres spread through the view in front of the eye, above the ground, fixed seed.
std::vector<NxVec3> sphereCentres(int count)
{
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> unit(0, 1);
    const float tanHalfY = std::tan(30.0f * NxPi / 180), aspect = float(WINDOW_WIDTH) / WINDOW_HEIGHT;
    const float pitch = PITCH * NxPi / 180;
    std::vector<NxVec3> centres;
    while (int(centres.size()) < count) {
        float depth = 8 + 80 * unit(random);
        float sx = (2 * unit(random) - 1) * 0.9f * tanHalfY * aspect * depth;
        float sy = (2 * unit(random) - 1) * 0.9f * tanHalfY * depth;
        // Eye space (sx, sy, -depth) back to the world: undo the downward pitch.
        NxVec3 p(sx, EYE.y + sy * std::cos(pitch) - depth * std::sin(pitch),
                 -sy * std::sin(pitch) - depth * std::cos(pitch));
        if (p.y >= SPHERE_RADIUS)
            centres.push_back(p);
    }
    return centres;
}

// A fresh SDK whose scene becomes gScene, holding the ground and the fortress's box.
NxPhysicsSDK *createGroundAndFortress()
{
    NxPhysicsSDK *sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
    NxSceneDesc sceneDesc;
    sceneDesc.gravity = NxVec3(0, -9.8f, 0);
    gScene = sdk->createScene(sceneDesc);

    NxPlaneShapeDesc plane;
    NxActorDesc groundDesc;
    groundDesc.shapes.push_back(&plane);
    gScene->createActor(groundDesc);

    NxBoxShapeDesc box;
    box.dimensions = NxVec3(5, 3, 5);
    NxActorDesc fortressDesc;
    fortressDesc.shapes.push_back(&box);
    gScene->createActor(fortressDesc);
    return sdk;
}

// A sphere body of the given radius at a point; exits when the engine refuses it.
NxActor *createSphere(float radius, const NxVec3 &at)
{
    NxSphereShapeDesc sphere;
    sphere.radius = radius;
    NxBodyDesc body;
    NxActorDesc desc;
    desc.shapes.push_back(&sphere);
    desc.body = &body;
    desc.density = 1;
    desc.globalPose.t = at;
    NxActor *actor = gScene->createActor(desc);
    if (actor == nullptr) {
        std::fprintf(stderr, "bench_frame: the engine refused a sphere at (%g, %g, %g)\n", at.x, at.y, at.z);
        std::exit(1);
    }
    return actor;
}

// The game's world with N spheres in view: ground plane, fortress box, and the spheres, every
// second one asleep.
struct SpheresInView {
    NxPhysicsSDK *sdk = nullptr;

    explicit SpheresInView(int count)
    {
        sdk = createGroundAndFortress();
        std::vector<NxVec3> centres = sphereCentres(count);
        for (std::size_t i = 0; i < centres.size(); ++i) {
            NxActor *actor = createSphere(SPHERE_RADIUS, centres[i]);
            if (i % 2 == 1)
                actor->putToSleep();
        }
    }
    ~SpheresInView()
    {
        NxReleasePhysicsSDK(sdk);
        gScene = nullptr;
    }
};

// The back buffer's pixels after draw, before any swap.
std::vector<unsigned char> pictureOf(const std::function<void()> &draw)
{
    beginFrame();
    draw();
    glDisable(GL_LIGHTING);
    glFinish();
    std::vector<unsigned char> pixels(std::size_t(WINDOW_WIDTH) * WINDOW_HEIGHT * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, WINDOW_WIDTH, WINDOW_HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// The share of pixels in which a colour channel differs by more than one step.
double differingShare(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b)
{
    std::size_t differing = 0;
    for (std::size_t i = 0; i + 2 < a.size(); i += 3)
        differing += std::abs(a[i] - b[i]) > 1 || std::abs(a[i + 1] - b[i + 1]) > 1 ||
                     std::abs(a[i + 2] - b[i + 2]) > 1;
    return double(differing) / double(a.size() / 3);
}

struct ActorPassFigure {
    FrameCost pass, floor;
    int spheres = 0, shadows = 0; ///< drawn by both
    double ratio() const { return pass.wallMs / floor.wallMs; }
};

// The actor pass against its floor with N spheres in view. False with a message printed when
// the floor cannot be built or does not draw the pass's picture.
bool measureActorPass(int count, ActorPassFigure &figure)
{
    SpheresInView scene(count);
    beginFrame();
    ActorFloor floor;
    std::string error;
    if (!floor.build(error)) {
        std::printf("bench_frame: no floor for %d spheres: %s\n", count, error.c_str());
        return false;
    }
    glDisable(GL_LIGHTING);
    const double differing =
        differingShare(pictureOf([] { drawAllActors(); }), pictureOf([&] { floor.draw(); }));
    if (differing > MAX_DIFFERING_SHARE) {
        std::printf("bench_frame: with %d spheres the floor's picture differs from the actor pass's in "
                    "%.3f %% of the pixels; no ratio\n",
                    count, 100 * differing);
        return false;
    }
    const std::vector<FrameCost> costs = interleavedMedians(
        {[] {
             beginFrame();
             drawAllActors();
             endFrame();
         },
         [&] {
             beginFrame();
             floor.draw();
             endFrame();
         }},
        TURNS, TURN_MS);
    figure.pass = costs[0];
    figure.floor = costs[1];
    figure.spheres = floor.spheresDrawn();
    figure.shadows = floor.shadowsDrawn();
    return true;
}

// A long game's leftovers: the ground, the fortress (half extents 5, 3, 5 around the origin)
// and N spheres, three quarters of them enemies of radius 1, 2 and 3 and a quarter projectiles
// of radius 0.1. An enemy that touches the fortress is removed, so enemies lie on the ground
// around it, out to 100 units, denser near it where they were pushed; projectiles that missed
// lie there too, and four in ten on the fortress top. Most have come to rest and sleep. Every
// sphere counts as an enemy for the overlay's ring, the most it could have to show.
struct LongGameScene {
    NxPhysicsSDK *sdk = nullptr;

    explicit LongGameScene(int count)
    {
        sdk = createGroundAndFortress();

        std::mt19937 random(271828);
        std::uniform_real_distribution<float> unit(0, 1);
        const float radii[] = {1, 2, 3, 0.1f};
        for (int i = 0; i < count; ++i) {
            float r = radii[i % 4];
            NxVec3 at;
            if (r < 1 && unit(random) < 0.4f) {
                at = NxVec3(-4.9f + 9.8f * unit(random), 3 + r, -4.9f + 9.8f * unit(random));
            } else {
                // Clear of the fortress's corners (7.1 units from its axis) by the radius.
                float nearest = 7.1f + r;
                float distance = nearest + (100 - nearest) * unit(random);
                float angle = 2 * NxPi * unit(random);
                at = NxVec3(distance * std::cos(angle), r, distance * std::sin(angle));
            }
            NxActor *actor = createSphere(r, at);
            actor->setGroup(ACTOR_GROUP_ENEMY);
            if (i % 5 != 0)
                actor->putToSleep();
        }
    }
    ~LongGameScene()
    {
        NxReleasePhysicsSDK(sdk);
        gScene = nullptr;
    }
};

// The overlay of a frame in play: counters, the ring with every enemy of the scene, a button
// held at half charge, the projectile type; no help, no flash.
void setTypicalOverlay()
{
    resetPlayerExtras(false);
    toggleHelp(); // hidden
    gPlayer.buttonsHeld = 1;
    gShotPower = SHOT_MAX_CHARGE / 2;
    gProjectileType = 4;
    gPoints = 12;
    gAmmo = 37;
    gDamage = 40;
    gCameraPos[0] = EYE.x;
    gCameraPos[1] = EYE.y;
    gCameraPos[2] = EYE.z;
    // As the game does before its first frame's clear.
    prepareGlyphSheet();
}

// What is drawn over the world: nothing, the classic HUD alone (--classic), or the HUD with
// the player overlay as the game draws it by default.
enum class Overlay { none, classic, full };

const float HEADINGS[] = {0.0f, 90.0f, 180.0f, 270.0f};
const int HEADING_COUNT = 4;

// The four frames from the eye on the fortress top, looking outward and a little down as the
// game starts, at each heading, with the overlay over the world.
void drawFourHeadings(bool skipping, Overlay overlay)
{
    gCullActors = skipping;
    for (float yaw : HEADINGS) {
        beginFrame(yaw);
        drawAllActors();
        glDisable(GL_LIGHTING);
        if (overlay != Overlay::none) {
            setClassicHud(overlay == Overlay::classic);
            gYaw = yaw;
            formatHudTexts();
            drawFrameOverlay();
        }
        endFrame();
    }
    gCullActors = true;
}

struct GameViewFigure {
    FrameCost skipping, everything; ///< per frame, with the game's overlay
    FrameCost bare, hud;            ///< per frame, skipping: no overlay, the classic HUD alone
    double ratio() const { return skipping.wallMs / everything.wallMs; }
};

// The four headings drawn with skipping and then without, with the overlay as the game draws
// it, and with skipping twice more, bare and with the classic HUD alone, in turns.
GameViewFigure measureGameView(int count)
{
    LongGameScene scene(count);
    setTypicalOverlay();
    const std::vector<FrameCost> costs =
        interleavedMedians({[] { drawFourHeadings(true, Overlay::full); },
                            [] { drawFourHeadings(false, Overlay::full); },
                            [] { drawFourHeadings(true, Overlay::none); },
                            [] { drawFourHeadings(true, Overlay::classic); }},
                           TURNS, TURN_MS);
    auto perFrame = [](FrameCost cost) {
        cost.wallMs /= HEADING_COUNT;
        cost.cpuMs /= HEADING_COUNT;
        return cost;
    };
    GameViewFigure figure;
    figure.skipping = perFrame(costs[0]);
    figure.everything = perFrame(costs[1]);
    figure.bare = perFrame(costs[2]);
    figure.hud = perFrame(costs[3]);
    return figure;
}

// A 31,158-triangle model, as large as a scanned asteroid users bring, and one of 100,000; the
// last two lines are the larger one's.
bool measureModels()
{
    char folder[] = "/tmp/fortress_bench_frameXXXXXX";
    if (!mkdtemp(folder)) {
        std::printf("bench_frame: no folder for the generated models\n");
        return false;
    }
    bool ok = true;
    ModelFrameFigure figures[2];
    const int triangles[2] = {31158, 100000};
    for (int i = 0; i < 2 && ok; ++i) {
        std::string error;
        ok = measureModelFrames(folder, triangles[i], 9, 300, figures[i], error);
        if (!ok)
            std::printf("bench_frame: %s\n", error.c_str());
        else
            std::printf("%d-triangle textured model: drawn as the game draws it %.2f ms/frame, "
                        "one glDrawArrays %.2f ms/frame, ratio %.2f\n",
                        figures[i].triangles, figures[i].gameMs, figures[i].floorMs, figures[i].ratio());
    }
    std::filesystem::remove_all(folder);
    if (!ok)
        return false;
    std::printf("model frame ms %.2f\n", figures[1].gameMs);
    std::printf("model frame ratio %.2f\n", figures[1].ratio());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const char *display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::printf("bench_frame: no X display (run it under xvfb-run or in a desktop session); "
                    "nothing measured\n");
        return 0;
    }
    openWindow(argc, argv);

    double worst = 0;
    for (int n : {100, 1000, 3000}) {
        ActorPassFigure f;
        if (!measureActorPass(n, f))
            return 1;
        worst = std::max(worst, f.ratio());
        std::printf("%4d spheres: drawAllActors %.2f ms/frame, one-draw floor %.2f ms/frame, ratio %.2f; "
                    "processor time of all threads %.2f and %.2f ms/frame; both draw %d spheres and %d "
                    "shadows\n",
                    n, f.pass.wallMs, f.floor.wallMs, f.ratio(), f.pass.cpuMs, f.floor.cpuMs, f.spheres,
                    f.shadows);
        std::fflush(stdout);
    }
    std::printf("worst ratio %.2f\n", worst);

    const int gameCounts[] = {300, 1000, 3000};
    std::vector<GameViewFigure> views;
    double largest = 0;
    for (int n : gameCounts) {
        views.push_back(measureGameView(n));
        const GameViewFigure &v = views.back();
        largest = std::max(largest, v.ratio());
        std::printf("%4d spheres, game view: skipping %.2f ms/frame, drawing everything %.2f ms/frame, "
                    "ratio %.2f; processor time of all threads %.2f and %.2f ms/frame\n",
                    n, v.skipping.wallMs, v.everything.wallMs, v.ratio(), v.skipping.cpuMs,
                    v.everything.cpuMs);
        std::fflush(stdout);
    }
    // The overlay: HUD, ring of every sphere as an enemy, meter, projectile type.
    for (std::size_t i = 0; i < views.size(); ++i) {
        const GameViewFigure &v = views[i];
        std::printf("%4d spheres, game view without any overlay: skipping %.2f ms/frame; the HUD "
                    "alone adds %+.1f %%, the HUD with the player overlay %+.1f %% (processor time "
                    "%.2f without, %.2f with)\n",
                    gameCounts[i], v.bare.wallMs, 100 * (v.hud.wallMs / v.bare.wallMs - 1),
                    100 * (v.skipping.wallMs / v.bare.wallMs - 1), v.bare.cpuMs, v.skipping.cpuMs);
    }
    std::printf("game view ratio %.2f\n", largest);
    std::fflush(stdout);
    return measureModels() ? 0 : 1;
}

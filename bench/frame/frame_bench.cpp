// Cost of one actor-drawing pass in a real window. First the game scene (ground, fortress, N
// spheres in view, half asleep) against the same picture drawn from arrays built once
// beforehand, the renderer's floor on this machine: the ratio per N and the worst. Then a long
// game's scene seen from the fortress top at four headings, drawn with and without skipping
// what lies outside the view, each frame with the game's overlay over it (HUD, enemy ring, charge
// meter, projectile type): the ratio per N and the largest; and the overlay's own cost. Needs an
// X display.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/controls.h"
#include "bench/frame/model_frames.h"
#include "app/hud.h"
#include "app/overlay.h"
#include "common/gl.h"
#include "game/contacts.h"
#include "game/fortress.h"
#include "game/shooting.h"
#include "physics/scene.h"
#include "render/actors.h"
#include "render/primitives.h"

namespace {

const int WINDOW_WIDTH = 1024, WINDOW_HEIGHT = 768;
const NxVec3 EYE(0, 4.8f, 0); // the player's eye on top of the fortress
const float PITCH = 15;       // degrees down, the game's starting view
const float SPHERE_RADIUS = 1;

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

// Clears and places the camera as the frame does before drawing the world.
void beginFrame()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glRotatef(PITCH, 1, 0, 0);
    glTranslatef(-EYE.x, -EYE.y, -EYE.z);
    glEnable(GL_LIGHTING);
}

void endFrame()
{
    glDisable(GL_LIGHTING);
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

// The game's world: ground plane, fortress box, and the spheres, every second one asleep.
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

struct GameScene {
    NxPhysicsSDK *sdk = nullptr;
    std::vector<NxVec3> centres;
    std::vector<bool> awake;

    explicit GameScene(int count) : centres(sphereCentres(count))
    {
        sdk = createGroundAndFortress();

        for (std::size_t i = 0; i < centres.size(); ++i) {
            NxSphereShapeDesc sphere;
            sphere.radius = SPHERE_RADIUS;
            NxBodyDesc body;
            NxActorDesc desc;
            desc.shapes.push_back(&sphere);
            desc.body = &body;
            desc.density = 1;
            desc.globalPose.t = centres[i];
            NxActor *actor = gScene->createActor(desc);
            if (actor == nullptr) {
                std::fprintf(stderr, "bench_frame: the engine refused sphere %zu\n", i);
                std::exit(1);
            }
            awake.push_back(i % 2 == 0);
            if (i % 2 == 1)
                actor->putToSleep();
        }
    }
    ~GameScene()
    {
        NxReleasePhysicsSDK(sdk);
        gScene = nullptr;
    }
};

// The same picture from arrays prepared once: world-space positions, normals and colours of
// every sphere, the flattened shadow positions, the ground square, grid and fortress.
struct Prebuilt {
    std::vector<float> positions, normals, colours, shadowPositions;
    std::vector<GLuint> indices;
    std::vector<float> grid;

    explicit Prebuilt(const GameScene &scene)
    {
        // A 12 x 12 sphere: rings from pole to pole, triangles wound outward.
        const int slices = 12, stacks = 12;
        std::vector<NxVec3> unit;
        for (int i = 0; i <= stacks; ++i)
            for (int j = 0; j < slices; ++j) {
                float phi = NxPi * i / stacks, theta = 2 * NxPi * j / slices;
                unit.emplace_back(std::cos(theta) * std::sin(phi), std::sin(theta) * std::sin(phi),
                                  std::cos(phi));
            }
        std::vector<GLuint> sphereIndices;
        auto addTriangle = [&](GLuint a, GLuint b, GLuint c) {
            NxVec3 n = (unit[b] - unit[a]).cross(unit[c] - unit[a]);
            if (n.magnitude() < 1e-6f)
                return;
            if (n.dot(unit[a] + unit[b] + unit[c]) < 0)
                std::swap(b, c);
            sphereIndices.insert(sphereIndices.end(), {a, b, c});
        };
        for (int i = 0; i < stacks; ++i)
            for (int j = 0; j < slices; ++j) {
                int next = (j + 1) % slices;
                GLuint a = GLuint(i * slices + j), b = GLuint((i + 1) * slices + j);
                GLuint c = GLuint((i + 1) * slices + next), d = GLuint(i * slices + next);
                addTriangle(a, b, c);
                addTriangle(a, c, d);
            }

        for (std::size_t s = 0; s < scene.centres.size(); ++s) {
            GLuint base = GLuint(positions.size() / 3);
            const NxVec3 &c = scene.centres[s];
            const float *colour = scene.awake[s] ? AWAKE : SLEEPING;
            for (const NxVec3 &u : unit) {
                NxVec3 p = c + u * SPHERE_RADIUS;
                positions.insert(positions.end(), {p.x, p.y, p.z});
                shadowPositions.insert(shadowPositions.end(), {p.x, 0, p.z});
                normals.insert(normals.end(), {u.x, u.y, u.z});
                colours.insert(colours.end(), {colour[0], colour[1], colour[2]});
            }
            for (GLuint k : sphereIndices)
                indices.push_back(base + k);
        }
        for (int i = -gGridSize; i <= gGridSize; ++i) {
            float f = float(i), n = float(gGridSize);
            grid.insert(grid.end(), {f, 0, -n, f, 0, n, -n, 0, f, n, 0, f});
        }
    }

    void draw() const
    {
        glDisable(GL_LIGHTING);
        glColor3f(0.1f, 0.2f, 0.3f);
        glBegin(GL_QUADS);
        glVertex3f(-1024, -0.1f, -1024);
        glVertex3f(-1024, -0.1f, 1024);
        glVertex3f(1024, -0.1f, 1024);
        glVertex3f(1024, -0.1f, -1024);
        glEnd();
        glEnable(GL_LIGHTING);
        glColor3f(0.2f, 0.2f, 0.2f);
        glPushMatrix();
        glScalef(5, 3, 5);
        drawUnitCube(2.0f);
        glPopMatrix();

        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, positions.data());
        glNormalPointer(GL_FLOAT, 0, normals.data());
        glColorPointer(3, GL_FLOAT, 0, colours.data());
        glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, indices.data());
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);

        glDisable(GL_LIGHTING);
        glColor3f(0.05f, 0.1f, 0.15f);
        glVertexPointer(3, GL_FLOAT, 0, shadowPositions.data());
        glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, indices.data());
        glColor3f(0, 0, 0);
        glVertexPointer(3, GL_FLOAT, 0, grid.data());
        glDrawArrays(GL_LINES, 0, GLsizei(grid.size() / 3));
        glDisableClientState(GL_VERTEX_ARRAY);
        glEnable(GL_LIGHTING);
    }

    static constexpr float AWAKE[3] = {0.43f, 0.5f, 0.56f};
    static constexpr float SLEEPING[3] = {0.5f, 0.5f, 0.5f};
};

void drawActorsFrame(benchmark::State &state)
{
    GameScene scene(int(state.range(0)));
    for (auto _ : state) {
        beginFrame();
        drawAllActors();
        endFrame();
    }
}

void drawPrebuiltFrame(benchmark::State &state)
{
    GameScene scene(int(state.range(0)));
    Prebuilt prebuilt(scene);
    for (auto _ : state) {
        beginFrame();
        prebuilt.draw();
        endFrame();
    }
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
            NxSphereShapeDesc sphere;
            sphere.radius = r;
            NxBodyDesc body;
            NxActorDesc desc;
            desc.shapes.push_back(&sphere);
            desc.body = &body;
            desc.density = 1;
            desc.globalPose.t = at;
            NxActor *actor = gScene->createActor(desc);
            if (actor == nullptr) {
                std::fprintf(stderr, "bench_frame: the engine refused sphere %d\n", i);
                std::exit(1);
            }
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

// Processor time of every thread of the process (the renderer's raster threads too), in ms.
double processCpuMilliseconds()
{
    return 1e3 * double(std::clock()) / CLOCKS_PER_SEC;
}

struct Cost {
    double wall = 0; ///< ms
    double cpu = 0;  ///< ms of processor time, all threads
};

// The overlay of a frame in play: counters, the ring with every enemy of the scene, a button
// held at half charge, the projectile type; no help, no flash.
void setTypicalOverlay()
{
    gClassic = false;
    gHelpShown = false;
    gHelpFramesLeft = 0;
    gMouseButtonsHeld = 1;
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

// The frame's overlay pass, seen along a heading (degrees).
void drawOverlay(Overlay overlay, float yaw)
{
    if (overlay == Overlay::none)
        return;
    gClassic = overlay == Overlay::classic;
    gYaw = yaw;
    formatHudTexts();
    drawFrameOverlay();
}

const float HEADINGS[] = {0.0f, 90.0f, 180.0f, 270.0f};

// The four headings from the eye on the fortress top, looking outward and a little down as the
// game starts, with an overlay; adds the milliseconds they took to cost.
void drawFourHeadings(bool skipping, Overlay overlay, Cost &cost)
{
    gCullActors = skipping;
    double cpuStart = processCpuMilliseconds();
    auto start = std::chrono::steady_clock::now();
    for (float yaw : HEADINGS) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        glRotatef(PITCH, 1, 0, 0);
        glRotatef(yaw, 0, 1, 0);
        glTranslatef(-EYE.x, -EYE.y, -EYE.z);
        glEnable(GL_LIGHTING);
        drawAllActors();
        glDisable(GL_LIGHTING);
        drawOverlay(overlay, yaw);
        endFrame();
    }
    gCullActors = true;
    cost.wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    cost.cpu += processCpuMilliseconds() - cpuStart;
}

// Each iteration draws the four headings with skipping and then without, with the overlay as
// the game draws it, and with skipping twice more, bare and with the classic HUD alone, so
// that the load of a shared machine, which drifts over seconds, weighs on all alike. Counters
// hold the milliseconds per frame of each, the ratio of the first two, what the HUD and the
// whole overlay add, and the processor time of all threads per frame, which other programs on
// the machine disturb less than the time on the clock.
void drawGameView(benchmark::State &state)
{
    LongGameScene scene(int(state.range(0)));
    setTypicalOverlay();
    Cost skipping, everything, bare, hud;
    for (auto _ : state) {
        drawFourHeadings(true, Overlay::full, skipping);
        drawFourHeadings(false, Overlay::full, everything);
        drawFourHeadings(true, Overlay::none, bare);
        drawFourHeadings(true, Overlay::classic, hud);
    }
    double frames = 4.0 * double(state.iterations());
    state.counters["skipping_ms"] = skipping.wall / frames;
    state.counters["everything_ms"] = everything.wall / frames;
    state.counters["ratio"] = skipping.wall / everything.wall;
    state.counters["bare_ms"] = bare.wall / frames;
    state.counters["hud_share"] = hud.wall / bare.wall - 1;
    state.counters["overlay_share"] = skipping.wall / bare.wall - 1;
    state.counters["skipping_cpu_ms"] = skipping.cpu / frames;
    state.counters["everything_cpu_ms"] = everything.cpu / frames;
    state.counters["bare_cpu_ms"] = bare.cpu / frames;
}

// Keeps the median milliseconds per frame of each benchmark, next to the usual console table.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> milliseconds; ///< by "name/N"
    std::map<std::string, std::map<std::string, double>> counters; ///< by "name/N", then name

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (!run.error_occurred && run.aggregate_name == "median") {
                std::string key = run.run_name.function_name + "/" + run.run_name.args;
                milliseconds[key] = run.GetAdjustedRealTime();
                for (const auto &[name, counter] : run.counters)
                    counters[key][name] = counter.value;
            }
        ConsoleReporter::ReportRuns(runs);
    }
};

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
        ok = measureModelFrames(folder, triangles[i], 9, 10, figures[i], error);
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
    benchmark::Initialize(&argc, argv);
    openWindow(argc, argv);

    const int counts[] = {100, 1000, 3000};
    const int gameCounts[] = {300, 1000, 3000};
    // Frames are slow and llvmpipe's speed wanders: several repetitions of at least a second
    // each, compared by their medians.
    auto repeated = [](benchmark::internal::Benchmark *b) {
        b->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(1.0)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    };
    for (int n : counts)
        for (auto [name, function] : {std::pair{"drawAllActors", drawActorsFrame},
                                      std::pair{"prebuiltArrays", drawPrebuiltFrame}})
            repeated(benchmark::RegisterBenchmark(name, function)->Arg(n));
    for (int n : gameCounts)
        repeated(benchmark::RegisterBenchmark("gameView", drawGameView)->Arg(n));

    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    double worst = 0;
    for (int n : counts) {
        std::string suffix = "/" + std::to_string(n);
        auto actors = reporter.milliseconds.find("drawAllActors" + suffix);
        auto floor = reporter.milliseconds.find("prebuiltArrays" + suffix);
        if (actors == reporter.milliseconds.end() || floor == reporter.milliseconds.end())
            continue;
        double ratio = actors->second / floor->second;
        worst = std::max(worst, ratio);
        std::printf("%4d spheres: drawAllActors %.2f ms/frame, prebuilt arrays %.2f ms/frame, ratio %.2f\n",
                    n, actors->second, floor->second, ratio);
    }
    std::printf("worst ratio %.2f\n", worst);

    double largest = 0;
    for (int n : gameCounts) {
        auto found = reporter.counters.find("gameView/" + std::to_string(n));
        if (found == reporter.counters.end())
            continue;
        std::map<std::string, double> &c = found->second;
        largest = std::max(largest, c["ratio"]);
        std::printf("%4d spheres, game view: skipping %.2f ms/frame, drawing everything %.2f ms/frame, "
                    "ratio %.2f; processor time of all threads %.2f and %.2f ms/frame\n",
                    n, c["skipping_ms"], c["everything_ms"], c["ratio"], c["skipping_cpu_ms"],
                    c["everything_cpu_ms"]);
    }
    // The overlay: HUD, ring of every sphere as an enemy, meter, projectile type.
    for (int n : gameCounts) {
        auto found = reporter.counters.find("gameView/" + std::to_string(n));
        if (found == reporter.counters.end())
            continue;
        std::map<std::string, double> &c = found->second;
        std::printf("%4d spheres, game view without any overlay: skipping %.2f ms/frame; the HUD "
                    "alone adds %+.1f %%, the HUD with the player overlay %+.1f %% (processor time "
                    "%.2f without, %.2f with)\n",
                    n, c["bare_ms"], 100 * c["hud_share"], 100 * c["overlay_share"],
                    c["bare_cpu_ms"], c["skipping_cpu_ms"]);
    }
    std::printf("game view ratio %.2f\n", largest);
    benchmark::Shutdown();
    return measureModels() ? 0 : 1;
}

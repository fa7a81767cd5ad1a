// Models on the battlefield of the real game: a bad command line stops it before any window
// exists, and a model appears where --at put it and comes near as the player walks up to it.
// (How a shot bounces off a model is proven by replayed ticks, in tests/game.) The games judged
// by their pixels run --classic: the classic frame, without the help that covers the middle of
// the view at the start.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/game_screen.h"
#include "tests/support/process.h"
#include "tests/support/xscreen.h"

namespace {

const char kTitle[] = "Iniciando com a PhysX";
const std::string kCrate = std::string(FORTRESS_SOURCE_DIR) + "/tools/modelview/models/crate.obj";

std::string fixture(const char *name)
{
    return std::string(FORTRESS_SOURCE_DIR) + "/tests/mesh/fixtures/" + name;
}

struct Pixel {
    int x, y;
};

// Where a world point shows in the 1024 x 768 window, seen from the eye with the view's yaw 0
// and the given pitch (degrees down): the camera transform and the 60-degree projection.
Pixel project(float x, float y, float z, float eyeZ, float pitchDegrees)
{
    const float pitch = pitchDegrees * 3.1415927f / 180.0f;
    const float dy = y - 4.8f, dz = z - eyeZ;
    const float viewY = dy * std::cos(pitch) - dz * std::sin(pitch);
    const float viewZ = dy * std::sin(pitch) + dz * std::cos(pitch);
    const float focal = 384.0f / std::tan(30.0f * 3.1415927f / 180.0f); // pixels
    return {int(std::lround(512 + x / -viewZ * focal)), int(std::lround(384 - viewY / -viewZ * focal))};
}

// The crate's checkers are red and yellow; the ground, the sky and the fortress are blue,
// grey or black.
int crateColoured(const xscreen::Image &image, Pixel centre, int half)
{
    int count = 0;
    for (int y = centre.y - half; y <= centre.y + half; ++y)
        for (int x = centre.x - half; x <= centre.x + half; ++x) {
            const auto &c = image.at(x, y);
            count += c[0] > c[2] + 60;
        }
    return count;
}

// A textured model written to a scratch folder beside a copy of the crate's material and
// texture: vertices are the crate's corners at the given centres, scaled by half, every corner
// shared by the crate's six faces.
std::string crateModel(const std::string &name, float half, const std::vector<float> &centresX)
{
    const std::string folder = std::string(FORTRESS_BINARY_DIR) + "/models_window";
    const std::string models = std::string(FORTRESS_SOURCE_DIR) + "/tools/modelview/models/";
    std::string mkdir = "mkdir -p '" + folder + "'";
    if (std::system(mkdir.c_str()) != 0)
        return "";
    for (const char *file : {"crate.mtl", "crate.jpg"}) {
        std::ifstream in(models + file, std::ios::binary);
        std::ofstream out(folder + "/" + file, std::ios::binary);
        out << in.rdbuf();
    }
    std::ostringstream obj;
    obj << "mtllib crate.mtl\no " << name << "\n";
    for (float cx : centresX)
        for (int i = 0; i < 8; ++i) {
            // The crate's corner order: -x-y-z, +x-y-z, +x+y-z, -x+y-z, then the same at +z.
            const int corner = i % 4;
            const float x = (corner == 1 || corner == 2) ? half : -half;
            const float y = corner >= 2 ? half : -half;
            obj << "v " << cx + x << " " << y << " " << (i < 4 ? -half : half) << "\n";
        }
    obj << "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
           "vn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 0 1 0\nvn -1 0 0\nvn 1 0 0\nusemtl crate\n";
    const int faces[6][4] = {{2, 1, 4, 3}, {5, 6, 7, 8}, {1, 2, 6, 5},
                             {8, 7, 3, 4}, {1, 5, 8, 4}, {6, 2, 3, 7}};
    for (std::size_t c = 0; c < centresX.size(); ++c)
        for (int f = 0; f < 6; ++f) {
            obj << "f";
            for (int k = 0; k < 4; ++k)
                obj << " " << faces[f][k] + 8 * int(c) << "/" << k + 1 << "/" << f + 1;
            obj << "\n";
        }
    const std::string path = folder + "/" + name + ".obj";
    std::ofstream(path) << obj.str();
    return path;
}

// Pixels of the patch whose colour is neither the sky's black nor the ground's dark blue and
// black grid: something lit stands there.
int litPixels(const xscreen::Image &image, Pixel centre, int half)
{
    int count = 0;
    for (int y = centre.y - half; y <= centre.y + half; ++y)
        for (int x = centre.x - half; x <= centre.x + half; ++x) {
            const auto &c = image.at(x, y);
            count += c[0] > 80 || c[1] > 90;
        }
    return count;
}

} // namespace

TEST(ModelsOnTheCommandLine, BadArgumentsStopTheGameBeforeAnyWindow)
{
    // Without a display, the game could not open a window at all: each refusal below is its
    // own line, made before the game tried.
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{"--bogus"}, "fortress: unknown option '--bogus' (see fortress --help)\n"},
        {{"--model", fixture("missing.obj")},
         "fortress: cannot read model '" + fixture("missing.obj") + "': No such file or directory\n"},
        {{"--model", fixture("no_vertices.obj")},
         "fortress: model '" + fixture("no_vertices.obj") + "' cannot be read: the model has no vertices\n"},
        {{"--model", fixture("floor.obj")},
         "fortress: model '" + fixture("floor.obj") +
             "' cannot become a body: NxCookConvexMesh: the points lie in one plane\n"},
        {{"--model", kCrate, "--at", "1,2"},
         "fortress: --at takes X,Y,Z: three numbers separated by commas, not '1,2'\n"},
        {{"--static", "--model", kCrate}, "fortress: --static belongs after the --model it applies to\n"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"-u", "DISPLAY", FORTRESS_BINARY};
        args.insert(args.end(), c.args.begin(), c.args.end());
        testproc::Result r = testproc::run("/usr/bin/env", args, 20000);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitStatus, 2) << c.line;
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(r.out, "") << c.line;
    }

    testproc::Result help = testproc::run("/usr/bin/env", {"-u", "DISPLAY", FORTRESS_BINARY, "--help"}, 20000);
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("usage: fortress [--model FILE.obj [--static] [--at X,Y,Z] [--size L | --scale S]\n"
                                   "                 [--up y|z|x]]...\n", 0), 0u);
    EXPECT_NE(help.out.find("F11"), std::string::npos);
}

TEST(ModelsOnTheCommandLine, GlutOptionsStillWork)
{
    xscreen::Display x;
    ASSERT_TRUE(x.ok());
    testproc::Running game = testproc::start(FORTRESS_BINARY, {"-geometry", "640x480+0+0"});
    ASSERT_TRUE(x.findWindow(kTitle, xscreen::WINDOW_WAIT_MS));
    EXPECT_EQ(x.windowWidth(), 640);
    EXPECT_EQ(x.windowHeight(), 480);
    x.movePointer(300, 200);
    ASSERT_TRUE(gamescreen::firstFrameDrawn(x, xscreen::WINDOW_WAIT_MS));
    x.key("Escape");
    EXPECT_EQ(testproc::wait(game, 20000).exitStatus, 0);
}

TEST(ModelsOnTheCommandLine, ModelStandsWhereItWasPutAndComesNearAsThePlayerWalks)
{
    xscreen::Display x;
    ASSERT_TRUE(x.ok());
    // Two crates, each 3 units wide once enlarged, standing on the ground: one straight ahead
    // 20 units out, one to the left. Nothing stands on the right.
    testproc::Running game = testproc::start(
        FORTRESS_BINARY, {"--classic", "--model", kCrate, "--static", "--at", "0,1.5,-20",
                          "--model", kCrate, "--static", "--at", "-10,1.5,-25"});
    ASSERT_TRUE(x.findWindow(kTitle, xscreen::WINDOW_WAIT_MS));
    x.movePointer(512, 384); // where the game put the pointer: the view does not turn
    ASSERT_TRUE(gamescreen::inputTaken(x, xscreen::WINDOW_WAIT_MS));

    const xscreen::Image start = x.grab();
    const int half = 6; // a 13 x 13 patch
    EXPECT_GT(crateColoured(start, project(0, 2.6f, -20, 0, 15), half), 60);
    EXPECT_GT(crateColoured(start, project(-10, 2, -25, 0, 15), half), 60);
    EXPECT_EQ(crateColoured(start, project(10, 2, -25, 0, 15), half), 0);
    // Below the crate ahead (and left of the crosshair), the ground.
    const Pixel belowAhead = project(-0.6f, 0, -16.5f, 0, 15);
    EXPECT_EQ(crateColoured(start, belowAhead, half), 0);

    // Sixteen steps of 0.3 units take the eye to the fortress's front edge: the crate ahead
    // now covers the ground that showed below it, its foot stands where the view says.
    for (int i = 0; i < 16; ++i)
        x.key("w");
    ASSERT_TRUE(gamescreen::inputTaken(x, xscreen::WINDOW_WAIT_MS));
    const xscreen::Image near = x.grab();
    EXPECT_GT(crateColoured(near, belowAhead, half), 60);
    EXPECT_GT(crateColoured(near, project(-0.6f, 0.3f, -18.5f, -4.8f, 15), half), 60);
    EXPECT_EQ(crateColoured(near, project(-0.6f, 0, -16.5f, -4.8f, 15), half), 0);

    x.key("Escape");
    EXPECT_EQ(testproc::wait(game, 20000).exitStatus, 0);
}

TEST(ModelsOnTheCommandLine, ALongModelIsShownSmallerWithALineThatSaysSo)
{
    xscreen::Display x;
    ASSERT_TRUE(x.ok());
    // A crate 190 units wide: enlarged by half it would stand 285 units high around the
    // fortress. Shown 30 units long, it stands ahead and to the right, far enough out to show
    // whole.
    const std::string huge = crateModel("huge_crate", 95, {0});
    ASSERT_FALSE(huge.empty());
    for (bool sized : {false, true}) {
        std::vector<std::string> args = {"--classic", "--model", huge};
        if (sized)
            args.insert(args.end(), {"--size", "4"});
        testproc::Running game = testproc::start(FORTRESS_BINARY, args);
        ASSERT_TRUE(x.findWindow(kTitle, xscreen::WINDOW_WAIT_MS));
        x.movePointer(512, 384);
        ASSERT_TRUE(gamescreen::inputTaken(x, xscreen::WINDOW_WAIT_MS));
        xscreen::Image view = x.grab();
        // The ground ahead and the fortress's front edge show as without the model: the grid's
        // dark blue in the middle, the fortress top's near-black below its edge.
        const auto &ground = view.at(300, 350), &top = view.at(300, 600);
        EXPECT_GT(ground[2], ground[0] + 20) << sized;
        EXPECT_LT(ground[0], 60) << sized;
        EXPECT_LT(top[0] + top[1] + top[2], 150) << sized;
        EXPECT_EQ(crateColoured(view, {512, 500}, 200), 0) << sized;
        // The crate's checkers show right of the middle, above the fortress's edge, all of
        // the crate well inside the window, at either size.
        int crate = 0, right = 0, edges = 0;
        for (int py = 0; py < view.height; ++py)
            for (int px = 0; px < view.width; ++px) {
                const auto &c = view.at(px, py);
                const bool checker = c[0] > c[2] + 60;
                crate += checker;
                right += checker && px >= 512 && py < 440;
                edges += checker && (px < 20 || px >= view.width - 20 || py < 20 ||
                                     py >= view.height - 20);
            }
        EXPECT_GT(crate, sized ? 1000 : 10000) << sized;
        EXPECT_EQ(right, crate) << sized;
        EXPECT_LT(crate, 60000) << sized;
        EXPECT_EQ(edges, 0) << sized;
        x.key("Escape");
        testproc::Result r = testproc::wait(game, 20000);
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(r.err, sized ? std::string()
                               : "fortress: model '" + huge +
                                     "' would be 285 units long; it is shown 30 units long "
                                     "(--size L gives it another length)\n");
    }
}

TEST(ModelsOnTheCommandLine, ADynamicModelShowsItselfNotItsHull)
{
    xscreen::Display x;
    ASSERT_TRUE(x.ok());
    // Two crates one model, 2 units apart: the body's hull is one box around both, and the gap
    // between them would show that hull's grey-blue if the hull were drawn over the model.
    const std::string pair = crateModel("crate_pair", 1, {-2, 2});
    ASSERT_FALSE(pair.empty());
    testproc::Running game =
        testproc::start(FORTRESS_BINARY, {"--classic", "--model", pair, "--at", "0,1.55,-20"});
    ASSERT_TRUE(x.findWindow(kTitle, xscreen::WINDOW_WAIT_MS));
    x.movePointer(512, 384);
    // Dropped from 0.05 units up: a pixel or two above where it lands, which the patches
    // below do not tell apart.
    ASSERT_TRUE(gamescreen::inputTaken(x, xscreen::WINDOW_WAIT_MS));
    xscreen::Image view = x.grab();
    // Enlarged by half: crates 3 units wide centred 3 units either side, a gap 3 units wide.
    EXPECT_GT(crateColoured(view, project(-3, 1.5f, -20, 0, 15), 6), 60);
    EXPECT_GT(crateColoured(view, project(3, 1.5f, -20, 0, 15), 6), 60);
    EXPECT_EQ(litPixels(view, project(0, 1.5f, -20, 0, 15), 6), 0);
    x.key("Escape");
    EXPECT_EQ(testproc::wait(game, 20000).exitStatus, 0);
}

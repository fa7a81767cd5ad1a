// modelview as a user runs it: the shipped crate appears, 'w' turns it into outlines, Esc
// quits; a model whose texture is missing shows untextured unless --strict is given; paths that
// cannot be read end with a message and a failure status.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/process.h"
#include "tests/support/xscreen.h"

namespace {

const std::string kCrate = std::string(FORTRESS_SOURCE_DIR) + "/tools/modelview/models/crate.obj";
const std::string kUnknownMaterial =
    std::string(FORTRESS_SOURCE_DIR) + "/tests/model/fixtures/unknown_material.obj";

bool isBackground(const std::array<std::uint8_t, 3> &c)
{
    // The clear colour (0.75, 0.8, 0.85)
    return std::abs(c[0] - 191) <= 1 && std::abs(c[1] - 204) <= 1 && std::abs(c[2] - 217) <= 1;
}

// Share of background pixels in the middle fifth of the window.
double backgroundShare(const xscreen::Image &image)
{
    int w = image.width, h = image.height, background = 0, all = 0;
    for (int y = 2 * h / 5; y < 3 * h / 5; ++y)
        for (int x = 2 * w / 5; x < 3 * w / 5; ++x, ++all)
            background += isBackground(image.at(x, y));
    return double(background) / all;
}

void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(700)); }

// Pixels that differ below the top tenth of the window, where the frame rate is written.
int differentPixels(const xscreen::Image &a, const xscreen::Image &b)
{
    if (a.width != b.width || a.height != b.height)
        return a.width * a.height;
    int count = 0;
    for (int y = a.height / 10; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            count += a.at(x, y) != b.at(x, y);
    return count;
}

// The window once a dropped body has come to rest (and its colour has turned to the sleeping
// one): two grabs half a second apart show the same picture. Empty after a minute without.
xscreen::Image restingView(xscreen::Display &x)
{
    xscreen::Image last = x.grab();
    for (int i = 0; i < 120; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        xscreen::Image now = x.grab();
        if (differentPixels(last, now) == 0)
            return now;
        last = now;
    }
    return xscreen::Image();
}

} // namespace

TEST(Modelview, ShowsTheCrateOutlinesItAndQuits)
{
    xscreen::Display x;
    ASSERT_TRUE(x.ok());
    testproc::Running viewer = testproc::start(MODELVIEW, {kCrate});
    ASSERT_TRUE(x.findWindow("modelview - " + kCrate, xscreen::WINDOW_WAIT_MS));
    x.movePointer(x.windowWidth() / 2, x.windowHeight() / 2);
    settle();
    double solid = backgroundShare(x.grab());
    EXPECT_LT(solid, 0.05); // the crate fills the middle
    x.key("w");
    settle();
    double outlines = backgroundShare(x.grab());
    EXPECT_GT(outlines, 0.8); // only edges are drawn now
    x.key("Escape");
    testproc::Result r = testproc::wait(viewer, 20000);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_NE(r.out.find("Novo modelo: crate"), std::string::npos) << r.out;
}

TEST(Modelview, DroppedCrateFallsOntoTheGround)
{
    xscreen::Display x;
    ASSERT_TRUE(x.ok());
    testproc::Running viewer = testproc::start(MODELVIEW, {"--drop", kCrate});
    ASSERT_TRUE(x.findWindow("modelview - " + kCrate, xscreen::WINDOW_WAIT_MS));
    x.movePointer(x.windowWidth() / 2, x.windowHeight() / 2);
    xscreen::Image rest = restingView(x);
    ASSERT_GT(rest.width, 0) << "the crate never came to rest";
    // The crate stands in the lower middle of the view, on the ground, below the middle.
    EXPECT_LT(backgroundShare(rest), 0.5);
    x.key("Escape");
    testproc::Result r = testproc::wait(viewer, 20000);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out.find("nao deu essa mesh"), std::string::npos) << r.out;
}

// A sphere without normals is lit smooth with the normals computed at load; 'g' gives it one
// normal per face, and its facets show.
TEST(Modelview, GKeyTurnsComputedSmoothNormalsIntoFacets)
{
    const std::string model =
        std::string(FORTRESS_SOURCE_DIR) + "/tests/model/fixtures/sphere_without_normals.obj";
    xscreen::Display x;
    ASSERT_TRUE(x.ok());
    testproc::Running viewer = testproc::start(MODELVIEW, {model});
    ASSERT_TRUE(x.findWindow("modelview - " + model, xscreen::WINDOW_WAIT_MS));
    x.movePointer(x.windowWidth() / 2, x.windowHeight() / 2);
    settle();
    xscreen::Image smooth = x.grab();
    // Lit smooth: neighbouring pixels across the sphere differ by little.
    auto steps = [](const xscreen::Image &image) {
        int largest = 0, y = image.height / 2;
        for (int px = image.width / 3; px + 1 < 2 * image.width / 3; ++px)
            largest = std::max(largest, std::abs(int(image.at(px, y)[0]) - int(image.at(px + 1, y)[0])));
        return largest;
    };
    x.key("g");
    settle();
    xscreen::Image faceted = x.grab();
    EXPECT_GT(differentPixels(smooth, faceted), 1000);
    EXPECT_LT(steps(smooth), steps(faceted));
    x.key("Escape");
    EXPECT_EQ(testproc::wait(viewer, 20000).exitStatus, 0);
}

// The cooked hull of a model made of two cubes is one box around both: it shows between them,
// behind the model, until 'h' hides it.
TEST(Modelview, HKeyHidesAndShowsTheCookedShape)
{
    const std::string model = std::string(FORTRESS_SOURCE_DIR) + "/tests/tools/fixtures/two_cubes.obj";
    xscreen::Display x;
    ASSERT_TRUE(x.ok());
    testproc::Running viewer = testproc::start(MODELVIEW, {"--drop", model});
    ASSERT_TRUE(x.findWindow("modelview - " + model, xscreen::WINDOW_WAIT_MS));
    x.movePointer(x.windowWidth() / 2, x.windowHeight() / 2);
    xscreen::Image both = restingView(x);
    ASSERT_GT(both.width, 0) << "the model never came to rest";
    x.key("h");
    settle();
    xscreen::Image modelOnly = x.grab();
    x.key("h");
    settle();
    xscreen::Image again = x.grab();
    // The hull's faces between the cubes are many pixels, the cubes themselves unchanged.
    EXPECT_GT(differentPixels(both, modelOnly), 2000);
    EXPECT_EQ(differentPixels(both, again), 0);
    x.key("Escape");
    EXPECT_EQ(testproc::wait(viewer, 20000).exitStatus, 0);
}

// By default a texture that cannot be read leaves the model untextured; --strict keeps the
// library's reading, which ends the program.
TEST(Modelview, MissingTextureWarnsByDefaultAndEndsTheStrictReading)
{
    const std::string model = std::string(FORTRESS_SOURCE_DIR) + "/tests/tools/fixtures/missing_texture.obj";
    {
        xscreen::Display x;
        ASSERT_TRUE(x.ok());
        testproc::Running viewer = testproc::start(MODELVIEW, {model});
        ASSERT_TRUE(x.findWindow("modelview - " + model, xscreen::WINDOW_WAIT_MS));
        x.movePointer(x.windowWidth() / 2, x.windowHeight() / 2);
        settle();
        EXPECT_LT(backgroundShare(x.grab()), 0.9); // the white triangle shows
        x.key("Escape");
        testproc::Result r = testproc::wait(viewer, 20000);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_NE(r.out.find("no_such_texture.jpg n\xe3o pode ser carregada: o material fica sem "
                             "textura.\n"),
                  std::string::npos)
            << r.out;
    }
    testproc::Result r = testproc::run(MODELVIEW, {"--strict", model}, 20000);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.out.find("Textura n\xe3o pode ser carregada\n"), std::string::npos) << r.out;
}

TEST(Modelview, DroppedModelReadsTheTolerantWayUnlessStrict)
{
    xscreen::Display x;
    ASSERT_TRUE(x.ok());
    testproc::Running viewer = testproc::start(MODELVIEW, {"--drop", "--static", kUnknownMaterial});
    ASSERT_TRUE(x.findWindow("modelview - " + kUnknownMaterial, xscreen::WINDOW_WAIT_MS));
    x.movePointer(x.windowWidth() / 2, x.windowHeight() / 2);
    settle();
    x.key("Escape");
    testproc::Result r = testproc::wait(viewer, 20000);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_NE(r.out.find("Aviso! Material 'Default' n\xe3o encontrado"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("totalFaces = 3"), std::string::npos) << r.out;

    testproc::Result strict = testproc::run(MODELVIEW, {"--strict", "--drop", "--static", kUnknownMaterial}, 20000);
    EXPECT_EQ(strict.exitStatus, 1);
    EXPECT_NE(strict.out.find("Erro! Material Default n\xe3o encontrado!"), std::string::npos) << strict.out;
    EXPECT_EQ(strict.err, "modelview: model '" + kUnknownMaterial +
                              "' cannot be read: material 'Default' not found\n");
}

namespace {

bool isBlack(const std::array<std::uint8_t, 3> &c)
{
    return c[0] + c[1] + c[2] < 10;
}

// Width over height of the box around the lit pixels that are not background (a few black ones
// line the window's corner); 0 until the window shows something.
double shownWidthOverHeight(const xscreen::Image &image)
{
    int left = image.width, right = -1, top = image.height, bottom = -1;
    for (int y = image.height / 10; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (!isBackground(image.at(x, y)) && !isBlack(image.at(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? 0 : double(right - left + 1) / (bottom - top + 1);
}

} // namespace

// A pole made Z-up lies across the view as read, and stands upright with --up z.
TEST(Modelview, UpTurnsAZUpModelUpright)
{
    const std::string pole = std::string(FORTRESS_SOURCE_DIR) + "/tests/tools/fixtures/pole_z.obj";
    xscreen::Display x;
    ASSERT_TRUE(x.ok());
    for (const char *up : {"y", "z"}) {
        SCOPED_TRACE(up);
        testproc::Running viewer = testproc::start(MODELVIEW, {"--up", up, pole});
        ASSERT_TRUE(x.findWindow("modelview - " + pole, xscreen::WINDOW_WAIT_MS));
        x.movePointer(x.windowWidth() / 2, x.windowHeight() / 2);
        double widthOverHeight = 0;
        for (int i = 0; i < 200 && widthOverHeight == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            widthOverHeight = shownWidthOverHeight(x.grab());
        }
        if (up[0] == 'z')
            EXPECT_LT(widthOverHeight, 0.3); // upright: tall and thin
        else
            EXPECT_GT(widthOverHeight, 1.0); // lying along z, seen from the side and above
        x.key("Escape");
        testproc::Result r = testproc::wait(viewer, 20000);
        EXPECT_EQ(r.exitStatus, 0);
    }
}

TEST(Modelview, UnreadablePathsFailWithAMessage)
{
    const std::vector<std::vector<std::string>> runs = {
        {"/no/such/model.obj"},
        {"--drop", "/no/such/model.obj"},
        {"--drop", std::string(FORTRESS_SOURCE_DIR) + "/tests/mesh/fixtures/one_point.obj"},
        {},
        {"--static", kCrate},
        {"--strict", "--drop", "--static", kUnknownMaterial},
    };
    for (const auto &args : runs) {
        testproc::Result r = testproc::run(MODELVIEW, args, 20000);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.signal, 0);
        EXPECT_NE(r.exitStatus, 0);
        EXPECT_NE(r.err.find("modelview"), std::string::npos) << r.err;
    }
}

// F1 shows the frame rate in the bottom-left corner, in black on the light background, and hides
// it again; before F1 the corner is empty.
TEST(Modelview, F1ShowsAndHidesTheFrameRate)
{
    xscreen::Display x;
    ASSERT_TRUE(x.ok());
    testproc::Running viewer = testproc::start(MODELVIEW, {kCrate});
    ASSERT_TRUE(x.findWindow("modelview - " + kCrate, xscreen::WINDOW_WAIT_MS));
    x.movePointer(x.windowWidth() / 2, x.windowHeight() / 2);
    const int h = x.windowHeight();
    // The text's dark pixels in the corner, the rest being the light background; -1 while
    // anything else is there.
    auto textInCorner = [&] {
        const xscreen::Image corner = x.grab(0, h - 40, 160, h);
        int dark = 0;
        for (int py = h - 40; py < h; ++py)
            for (int px = 2; px < 160; ++px) { // the window's first column can read black
                const auto &c = corner.at(px, py);
                if (c[0] < 60 && c[1] < 60 && c[2] < 60)
                    ++dark;
                else if (!isBackground(c))
                    return -1;
            }
        return dark;
    };
    // Waits (bounded) until the corner shows the text, or the bare background. A window not
    // drawn yet reads black all over: far more dark pixels than a line of text.
    auto waitForText = [&](bool shown) {
        for (int i = 0; i < 400; ++i) {
            const int dark = textInCorner();
            if (shown ? dark > 20 && dark < 1500 : dark == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    // Drawn, and nothing in the corner before F1.
    EXPECT_TRUE(waitForText(false)) << "the corner never showed the bare background";
    x.key("F1");
    EXPECT_TRUE(waitForText(true)) << "no frame rate after F1";
    x.key("F1");
    EXPECT_TRUE(waitForText(false)) << "the frame rate stayed after a second F1";
    x.key("Escape");
    EXPECT_EQ(testproc::wait(viewer, 20000).exitStatus, 0);
}

// modelview as a user runs it: the shipped crate appears, 'w' turns it into outlines, Esc
// quits; a model whose texture is missing shows untextured unless --strict is given; paths that
// cannot be read end with a message and a failure status.
#include <gtest/gtest.h>

#include <chrono>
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
    settle();
    x.key("Escape");
    testproc::Result r = testproc::wait(viewer, 20000);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_NE(r.out.find("-- 3 3 3 -- "), std::string::npos) << r.out; // the cooking ran
    EXPECT_EQ(r.out.find("nao deu essa mesh"), std::string::npos) << r.out;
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
    EXPECT_NE(strict.err.find("cannot become a body"), std::string::npos) << strict.err;
}

TEST(Modelview, UnreadablePathsFailWithAMessage)
{
    const std::vector<std::vector<std::string>> runs = {
        {"/no/such/model.obj"},
        {"--drop", "/no/such/model.obj"},
        {"--drop", std::string(FORTRESS_SOURCE_DIR) + "/tests/mesh_body/fixtures/one_point.obj"},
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

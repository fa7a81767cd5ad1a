// Model drawing in a real window: textures and materials per drawing mode, display lists,
// face normals, text and the frame-rate counter.
#include "model/draw.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/gl.h"
#include "model/obj.h"
#include "tests/model/lit_head_on.h"
#include "tests/model/model_support.h"
#include "tests/support/gl_window.h"

namespace {

const testwin::Rgb kBlue{0, 0, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlack{0, 0, 0};

class Drawing : public LitHeadOn {
protected:
    void SetUp() override
    {
        LitHeadOn::SetUp();
        glDisable(GL_TEXTURE_2D);
    }
    void TearDown() override
    {
        ModoDesenho('t');
        LitHeadOn::TearDown();
    }
    static void clear()
    {
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    static testwin::Rgb centre() { return testwin::readBack().atTop(32, 32); }

    OBJ *load(const std::string &text)
    {
        OBJ *model = nullptr;
        std::string path = fixtureDir() + "in_memory.obj";
        consoleOf(
            [&] { model = readObject(text.data(), text.size(), path, false, defaultLoaders()); });
        return model;
    }
    // The textured quad of the fixture, filling the window.
    OBJ *quad()
    {
        OBJ *model = nullptr;
        consoleOf([&] { model = CarregaObjeto(fixture("textured_quad.obj"), false); });
        return model;
    }
};

bool near(testwin::Rgb a, testwin::Rgb b, int tolerance = 8)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

#define EXPECT_COLOUR(expected, actual)                                                        \
    EXPECT_TRUE(near(expected, actual)) << "got " << int(actual[0]) << "," << int(actual[1]) \
                                        << "," << int(actual[2])

TEST_F(Drawing, TexturedQuadShowsItsTextureInModeTAndItsMaterialInModeS)
{
    OBJ *model = quad();
    ASSERT_NE(nullptr, model);
    struct Case {
        char mode;
        testwin::Rgb colour;
    } cases[] = {{'t', kBlue}, {'s', kRed}, {'x', kRed} /* ignored: stays 's' */};
    for (const Case &c : cases) {
        ModoDesenho(c.mode);
        clear();
        DesenhaObjeto(model);
        testwin::Rgb got = centre();
        EXPECT_COLOUR(c.colour, got);
    }
    EXPECT_EQ('s', gDrawMode);
    // Outlines: the middle stays clear.
    ModoDesenho('w');
    clear();
    DesenhaObjeto(model);
    EXPECT_COLOUR((testwin::Rgb{255, 255, 255}), centre());
}

TEST_F(Drawing, TexturedThenUntexturedFaces)
{
    // Three vertical strips: textured, untextured, untextured.
    OBJ *model = load("mtllib textured_quad.mtl\n"
                      "v -1 -1 0\nv -0.33 -1 0\nv 0.33 -1 0\nv 1 -1 0\n"
                      "v -1 1 0\nv -0.33 1 0\nv 0.33 1 0\nv 1 1 0\n"
                      "vt 0 0\nvn 0 0 1\n"
                      "usemtl pintado\nf 1/1/1 2/1/1 6/1/1 5/1/1\n"
                      "usemtl liso\nf 2/1/1 3/1/1 7/1/1 6/1/1\nf 3/1/1 4/1/1 8/1/1 7/1/1\n");
    ASSERT_NE(nullptr, model);
    clear();
    DesenhaObjeto(model);
    testwin::Pixels p = testwin::readBack();
    EXPECT_COLOUR(kBlue, p.atTop(7, 32));
    EXPECT_COLOUR(kGreen, p.atTop(32, 32));
    EXPECT_COLOUR(kGreen, p.atTop(57, 32));
}

TEST_F(Drawing, TextureArgumentAndCallerTextureStateAreKept)
{
    OBJ *model = quad();
    ASSERT_NE(nullptr, model);
    TEX *grey = nullptr;
    consoleOf([&] { grey = CarregaTextura(fixture("grey.jpg"), false); });
    ASSERT_NE(nullptr, grey);
    // The texture argument replaces the material's texture on every face.
    for (bool enabledBefore : {false, true}) {
        if (enabledBefore)
            glEnable(GL_TEXTURE_2D);
        else
            glDisable(GL_TEXTURE_2D);
        clear();
        DesenhaMesh(model->meshes[0], true, true, static_cast<int>(grey->id));
        EXPECT_COLOUR((testwin::Rgb{128, 128, 128}), centre());
        EXPECT_EQ(enabledBefore, static_cast<bool>(glIsEnabled(GL_TEXTURE_2D)));
    }
}

TEST_F(Drawing, DisplayListKeepsTheModeItWasRecordedWith)
{
    OBJ *model = quad();
    ASSERT_NE(nullptr, model);
    MESH *mesh = model->meshes[0];
    CriaListasObjetos(nullptr);
    CriaListas(model); // twice before a draw: still one pending recording
    ASSERT_GE(mesh->displayList, 1000);
    const int name = mesh->displayList - 1000;

    clear();
    DesenhaObjeto(model); // records in mode 't'
    EXPECT_EQ(name, mesh->displayList);
    EXPECT_TRUE(glIsList(name));
    EXPECT_COLOUR(kBlue, centre());

    ModoDesenho('s');
    clear();
    DesenhaObjeto(model);
    EXPECT_COLOUR(kBlue, centre()) << "the list replays the textured drawing";

    CriaListas(model); // record again, now in mode 's'
    EXPECT_EQ(name + 1000, mesh->displayList);
    clear();
    DesenhaObjeto(model);
    EXPECT_COLOUR(kRed, centre());
    EXPECT_EQ(name, mesh->displayList);
}

TEST_F(Drawing, DeletedListsLeaveImmediateDrawing)
{
    OBJ *model = quad();
    ASSERT_NE(nullptr, model);
    CriaListasObjetos(model);
    DesenhaObjeto(model);
    const int name = model->meshes[0]->displayList;
    ASSERT_TRUE(glIsList(name));

    ApagaListas(model);
    CriaListasObjetos(model);
    CriaListasObjetos(nullptr);
    EXPECT_EQ(-2, model->meshes[0]->displayList);
    EXPECT_FALSE(glIsList(name));
    ModoDesenho('s');
    clear();
    DesenhaObjeto(model);
    EXPECT_COLOUR(kRed, centre()); // drawn now, in the current mode
    EXPECT_EQ(-2, model->meshes[0]->displayList);

    // A pending recording gives its name back too.
    OBJ *other = quad();
    CriaListas(other);
    const int pending = other->meshes[0]->displayList - 1000;
    ApagaListas(other);
    EXPECT_FALSE(glIsList(pending));
    EXPECT_EQ(-2, other->meshes[0]->displayList);
}

TEST_F(Drawing, FacesWithIndicesThatAddressNothingStillDraw)
{
    // Corner normals on a face without normal numbers, texture numbers that are empty (-1)
    // or past the end, and flat drawing with fewer file normals than faces.
    OBJ *model = load("mtllib textured_quad.mtl\n"
                      "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvn 0 0 1\n"
                      "usemtl liso\nf 1 2 3 4\nf 1//1 2//1 3//1 4//1\nf 1/9/7 2/9/7 3/9/7 4/9/7\n");
    ASSERT_NE(nullptr, model);
    MESH *mesh = model->meshes[0];
    glNormal3f(0, 0, 1);
    for (bool cornerNormals : {true, false}) {
        for (int texture : {-1, static_cast<int>(gTextures.at(0)->id)}) {
            clear();
            DesenhaMesh(mesh, true, cornerNormals, texture);
            testwin::Rgb got = centre();
            EXPECT_FALSE(near(testwin::Rgb{255, 255, 255}, got)) << cornerNormals << " " << texture;
        }
    }
    // After the material registry is emptied the faces draw with the current material.
    consoleOf([] { LiberaMateriaisTexturas(); });
    clear();
    DesenhaMesh(mesh, true, true, -1);
    EXPECT_FALSE(near(testwin::Rgb{255, 255, 255}, centre()));
}

TEST_F(Drawing, GeneratedFaceNormals)
{
    OBJ *model = load("v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 -1\nvn 0 0 -1\nvn 0 0 -1\n"
                      "f 1 2 3\nf 3 2 1\nf 1 2\n");
    ASSERT_NE(nullptr, model);
    GeraNormaisObjeto(model);
    const MESH &m = *model->meshes[0];
    ASSERT_EQ(3u, m.normals.size());
    EXPECT_FLOAT_EQ(1, m.normals[0].z);
    EXPECT_FLOAT_EQ(-1, m.normals[1].z);
    EXPECT_EQ(0.0f, m.normals[2].x); // under three corners: no direction
    EXPECT_EQ(0.0f, m.normals[2].y);
    EXPECT_EQ(0.0f, m.normals[2].z);
    EXPECT_TRUE(model->hasNormals);
}

TEST_F(Drawing, NormalLinesAreDrawnFromEachCorner)
{
    // A tiny triangle in the lower left; its normals point right (+x) by 5 units, so the
    // lines cross the middle of the window.
    glMatrixMode(GL_PROJECTION);
    glOrtho(-10, 10, -10, 10, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    OBJ *model = load("v -9 0 0\nv -8.9 0 0\nv -9 0.1 0\nvn 1 0 0\nf 1//1 2//1 3//1\n");
    ASSERT_NE(nullptr, model);
    glDisable(GL_LIGHTING);
    glColor3f(0, 0, 0);
    MostraNormais(true);
    clear();
    DesenhaObjeto(model);
    testwin::Pixels p = testwin::readBack();
    EXPECT_GT(p.count(8, 28, 16, 36, kBlack), 0);
    MostraNormais(false);
    clear();
    DesenhaObjeto(model);
    EXPECT_EQ(0, testwin::readBack().count(8, 28, 16, 36, kBlack));
}

TEST_F(Drawing, TextStartsWhereAskedInBlack)
{
    glDisable(GL_LIGHTING);
    glColor3f(1, 0, 0);
    clear();
    Texto2D(0.5f, 0.5f, "MMMM");
    testwin::Pixels p = testwin::readBack();
    EXPECT_GT(p.count(32, 16, 64, 32, kBlack), 20); // right of and above the centre
    EXPECT_EQ(0, p.count(0, 0, 31, 64, kBlack));    // nothing left of it
    EXPECT_EQ(0, p.count(0, 34, 64, 64, kBlack));   // nothing below the baseline
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(0.0f, colour[0]);
}

TEST_F(Drawing, FrameRateCountsFramesOverTheElapsedTime)
{
    // Waits for one update, then counts the frames up to the next one.
    auto nextUpdate = [](int &frames, int &before, int &after) {
        float previous = CalculaFPS();
        frames = 0;
        const int limit = glutGet(GLUT_ELAPSED_TIME) + 2500;
        while (glutGet(GLUT_ELAPSED_TIME) < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ++frames;
            before = glutGet(GLUT_ELAPSED_TIME);
            float rate = CalculaFPS();
            after = glutGet(GLUT_ELAPSED_TIME);
            if (rate != previous)
                return rate;
        }
        return -1.0f;
    };
    int frames = 0, before1 = 0, after1 = 0, before2 = 0, after2 = 0;
    ASSERT_NE(-1.0f, nextUpdate(frames, before1, after1));
    float rate = nextUpdate(frames, before2, after2);
    ASSERT_NE(-1.0f, rate);
    EXPECT_GT(after2 - before1, 1000);
    const int counted = frames + 1; // the call that opens the count is a frame too
    EXPECT_GE(rate, counted * 1000.0f / (after2 - before1));
    EXPECT_LE(rate, counted * 1000.0f / 1000.0f);
    EXPECT_GT(rate, 10.0f); // about 1000 / (10 ms + drawing) frames per second
}

} // namespace

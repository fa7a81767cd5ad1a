// Models as other tools export them, read the tolerant way and drawn in a real window: names that
// find their textures, models without normals lit smooth or flat, normal lines at a set length,
// and real exported models (Debian's assimp-testmodels) with all their materials.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <sys/stat.h>

#include "common/gl.h"
#include "model/draw.h"
#include "model/obj.h"
#include "tests/model/lit_head_on.h"
#include "tests/model/model_support.h"
#include "tests/support/gl_window.h"

namespace {

class Exported : public LitHeadOn {
protected:
    void SetUp() override
    {
        LitHeadOn::SetUp();
        glDisable(GL_TEXTURE_2D);
        glClearColor(0, 0, 0, 1);
    }
    void TearDown() override
    {
        glDisable(GL_CULL_FACE);
        glLoadIdentity();
        gNormalLength = 5;
        MostraNormais(false);
        LitHeadOn::TearDown();
    }
    static OBJ *read(const std::string &path, std::string *console = nullptr)
    {
        OBJ *model = nullptr;
        const std::string out = consoleOf([&] { model = loadObjectTolerant(path, false); });
        if (console)
            *console = out;
        return model;
    }
    static testwin::Pixels drawn(OBJ *model)
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        DesenhaObjeto(model);
        return testwin::readBack();
    }
};

bool near(testwin::Rgb a, testwin::Rgb b, int tolerance = 8)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

std::string rgb(testwin::Rgb c)
{
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

bool exists(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Each fixture is a quad filling the window, its material yellow and textured with a file it
// names the way some exporter writes it; the texture's colour shows only when the name finds it.
TEST_F(Exported, NamesAsExportersWriteThemFindTheirTextures)
{
    const std::string dir = fixtureDir() + "exporters/";
    const struct {
        const char *fixture;
        const char *material;
        const char *texture; // the file it finds, below the fixture's folder
        testwin::Rgb colour;
    } cases[] = {
        {"barra_invertida.obj", "madeira", "texturas/verde.jpg", {0, 255, 1}},
        {"caixa.obj", "tijolo", "texturas/vermelho.jpg", {254, 0, 0}},
        {"aspas.obj", "vidro", "texturas/azul claro.jpg", {0, 0, 255}},
        {"brancos.obj", "pedra", "textura com brancos.jpg", {128, 128, 128}},
        {"material_com_brancos.obj", "Material com   muitos brancos", "texturas/azul claro.jpg",
         {0, 0, 255}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        ASSERT_TRUE(exists(dir + c.texture)) << "missing fixture " << c.texture;
        std::string out;
        OBJ *model = read(fixture(std::string("exporters/") + c.fixture), &out);
        ASSERT_NE(nullptr, model) << out;
        EXPECT_EQ(std::string::npos, out.find("Aviso!")) << out;
        EXPECT_EQ(std::string::npos, out.find("Erro")) << out;
        const FACE &face = model->meshes.at(0)->faces.at(0);
        ASSERT_GE(face.material, 0);
        const MAT &material = *gMaterials[face.material];
        EXPECT_EQ(c.material, material.name);
        ASSERT_EQ(1u, gTextures.size());
        EXPECT_EQ(dir + c.texture, gTextures[0]->name);
        EXPECT_EQ(static_cast<int>(gTextures[0]->id), material.texture);

        const testwin::Pixels p = drawn(model);
        for (const auto &at : {std::make_pair(32, 32), std::make_pair(5, 5), std::make_pair(58, 58)})
            EXPECT_TRUE(near(c.colour, p.atTop(at.first, at.second)))
                << "got " << rgb(p.atTop(at.first, at.second));
        clear();
    }
}

// A sphere without normals drawn lit: bright in the middle, darker toward its rim, with no steps
// between its facets along a row through its middle.
TEST_F(Exported, SphereWithoutNormalsIsLitSmoothly)
{
    OBJ *model = read(fixture("sphere_without_normals.obj"));
    ASSERT_NE(nullptr, model);
    glEnable(GL_CULL_FACE);
    glRotatef(10, 1, 0, 0); // no row of vertices along the window's middle row
    const testwin::Pixels p = drawn(model);
    // Across the sphere (radius 0.8: pixels 7 to 57) the grey rises to the middle and falls.
    std::set<int> greys;
    int largestStep = 0;
    for (int x = 9; x <= 55; ++x) {
        const testwin::Rgb c = p.atTop(x, 32);
        EXPECT_TRUE(c[0] == c[1] && c[1] == c[2]) << x << ": " << rgb(c);
        greys.insert(c[0]);
        if (x > 9)
            largestStep = std::max(largestStep, std::abs(c[0] - p.atTop(x - 1, 32)[0]));
    }
    EXPECT_GE(greys.size(), 20u) << "a smooth gradient, not 8 facets";
    EXPECT_LE(largestStep, 12);
    EXPECT_GT(p.atTop(32, 32)[0], 190); // default diffuse 0.8 facing the light
    EXPECT_LT(p.atTop(9, 32)[0], 120);
    EXPECT_LT(p.atTop(55, 32)[0], 120);
}

// A cube without normals keeps one shade per face: three faces seen, three shades, nothing else.
TEST_F(Exported, CubeWithoutNormalsStaysFlatPerFace)
{
    OBJ *model = read(fixture("cube_without_normals.obj"));
    ASSERT_NE(nullptr, model);
    glEnable(GL_CULL_FACE);
    glRotatef(25, 1, 0, 0);
    glRotatef(-35, 0, 1, 0);
    const testwin::Pixels p = drawn(model);
    std::map<int, int> pixelsOfGrey; // grey level -> pixels
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const testwin::Rgb c = p.atTop(x, y);
            if (c != testwin::Rgb{0, 0, 0})
                ++pixelsOfGrey[c[0]];
        }
    ASSERT_EQ(3u, pixelsOfGrey.size());
    for (const auto &g : pixelsOfGrey)
        EXPECT_GT(g.second, 100) << "grey " << g.first;
}

TEST_F(Exported, NormalLinesTakeTheLengthTheViewerSets)
{
    // A tiny triangle at the left edge whose normals point right (+x).
    glMatrixMode(GL_PROJECTION);
    glOrtho(-10, 10, -10, 10, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    const std::string text = "v -9 0 0\nv -8.9 0 0\nv -9 0.1 0\nvn 1 0 0\nf 1//1 2//1 3//1\n";
    OBJ *model = nullptr;
    consoleOf([&] {
        model = readObjectTolerant(text.data(), text.size(), "m.obj", false, tolerantLoaders());
    });
    ASSERT_NE(nullptr, model);
    glDisable(GL_LIGHTING);
    glClearColor(1, 1, 1, 1);
    glColor3f(0, 0, 0);
    MostraNormais(true);
    const testwin::Rgb black{0, 0, 0};
    // Window pixels 3.2 per world unit: the line ends at x = -9 + length.
    const struct {
        float length;
        bool reachesMiddle; // pixels 26-30: x from -1.9 to -0.6
        bool reachesRight;  // pixels 54-60: x from 6.9 to 8.8
    } cases[] = {{5, false, false}, {10, true, false}, {18, true, true}};
    for (const auto &c : cases) {
        gNormalLength = c.length;
        const testwin::Pixels p = drawn(model);
        EXPECT_EQ(c.reachesMiddle, p.count(26, 28, 30, 36, black) > 0) << c.length;
        EXPECT_EQ(c.reachesRight, p.count(54, 28, 60, 36, black) > 0) << c.length;
        EXPECT_GT(p.count(4, 28, 8, 36, black), 0) << c.length;
    }
}

// Models exported by other tools, as Debian installs them: every material they use is found
// and every texture their materials name is loaded.
TEST_F(Exported, RealExportedModelsGetAllTheirMaterials)
{
    const std::string dir = "/usr/share/assimp/models/OBJ/";
    const struct {
        const char *file;
        size_t textures; // loaded; then every material of every face is textured
    } cases[] = {
        {"spider.obj", 5},              // map_Kd .\SpiderTex.jpg
        {"box_mat_with_spaces.obj", 0}, // usemtl Material name with many, many spaces
        {"space_in_material_name.obj", 0},
        {"regr01.obj", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(exists(dir + c.file)) << "missing " << dir << c.file
                                          << " (package assimp-testmodels)";
        std::string out;
        OBJ *model = read(dir + c.file, &out);
        ASSERT_NE(nullptr, model) << out;
        EXPECT_EQ(std::string::npos, out.find("Aviso!")) << out;
        EXPECT_EQ(c.textures, gTextures.size());
        size_t faces = 0;
        for (const MESH *mesh : model->meshes)
            for (const FACE &face : mesh->faces) {
                ++faces;
                ASSERT_GE(face.material, 0);
                if (c.textures > 0) {
                    ASSERT_NE(-1, gMaterials[face.material]->texture)
                        << gMaterials[face.material]->name;
                }
            }
        EXPECT_GT(faces, 0u);
        clear();
    }
}

} // namespace

// PNG textures in a window: loaded the tolerant way, by content whatever the file's name, drawn
// on a quad that fills the window with and without mipmaps, and named by a material's map_Kd.
#include "model/png.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "common/gl.h"
#include "model/obj.h"
#include "model/textures.h"
#include "tests/model/model_support.h"
#include "tests/support/gl_window.h"

namespace {

const int kSide = 64; // window pixels

class PngTextures : public ModelRegistries {
protected:
    void SetUp() override
    {
        testwin::open(kSide, kSide);
        ModelRegistries::SetUp();
    }
};

GLint parameter(GLenum what)
{
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, what, &value);
    return value;
}

int levels()
{
    int count = 0;
    for (GLint width = 1; width > 0; ++count)
        glGetTexLevelParameteriv(GL_TEXTURE_2D, count, GL_TEXTURE_WIDTH, &width);
    return count - 1;
}

// Draws texture id over the whole window, texture coordinate (0, 0) at the bottom left, and
// reads the window back.
testwin::Pixels drawn(GLuint id)
{
    glViewport(0, 0, kSide, kSide);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, id);
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glFinish();
    return testwin::readBack();
}

using Rgb = testwin::Rgb;
const Rgb kRed{200, 30, 60}, kGreen{20, 180, 90}, kBlue{40, 70, 220}, kYellow{250, 240, 10};

TEST_F(PngTextures, LoadedByContentAndDrawnWithTheirColours)
{
    struct Case {
        const char *file;
        // The picture's top left, top right, bottom left and bottom right quarters.
        std::array<Rgb, 4> quarters;
        int tolerance; // per component
    } cases[] = {
        {"png/quadrants.png", {kRed, kGreen, kBlue, kYellow}, 0},
        {"png/quadrants_named.jpg", {kRed, kGreen, kBlue, kYellow}, 0},
        {"png/quadrants_grey.png",
         {Rgb{10, 10, 10}, {90, 90, 90}, {170, 170, 170}, {250, 250, 250}},
         0},
        // A JPEG named .png: the JPEG decoder reads it.
        {"png/blue_named.png", {Rgb{0, 0, 255}, {0, 0, 255}, {0, 0, 255}, {0, 0, 255}}, 8},
    };
    for (const Case &c : cases)
        for (bool mipmaps : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (mipmaps ? ", with mipmaps" : ", without mipmaps"));
            const std::string path = fixture(c.file);
            TEX *t = nullptr;
            const std::string out = consoleOf([&] { t = loadTextureTolerant(path, mipmaps); });
            ASSERT_NE(nullptr, t) << out;
            EXPECT_EQ("CarregaTextura: tentando ler '" + path + "'\n", out);
            EXPECT_EQ(path, t->name);
            EXPECT_EQ(nullptr, t->data);
            ASSERT_EQ(1u, gTextures.size());
            EXPECT_EQ(t, gTextures[0]);

            glBindTexture(GL_TEXTURE_2D, t->id);
            GLint format = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
            EXPECT_EQ(GL_RGB, format);
            EXPECT_EQ(mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR,
                      parameter(GL_TEXTURE_MIN_FILTER));
            EXPECT_EQ(GL_LINEAR, parameter(GL_TEXTURE_MAG_FILTER));
            // 4 x 4 (8 x 8 for the JPEG): down to 1 x 1 with mipmaps.
            EXPECT_EQ(mipmaps ? (t->width == 4 ? 3 : 4) : 1, levels());

            // Each quarter's middle lies between two texels of the same colour.
            const testwin::Pixels window = drawn(t->id);
            const int q = kSide / 4;
            const int xs[4] = {q, 3 * q, q, 3 * q}, ys[4] = {q, q, 3 * q, 3 * q};
            for (int i = 0; i < 4; ++i) {
                const Rgb seen = window.atTop(xs[i], ys[i]);
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(c.quarters[i][k], seen[k], c.tolerance)
                        << "quarter " << i << ", component " << k;
            }
            EXPECT_EQ(GL_NO_ERROR, glGetError());
            clear();
        }
}

TEST_F(PngTextures, MaterialNamingAPngGetsItsTexture)
{
    const std::string dir = fixtureDir() + "png/";
    OBJ *model = nullptr;
    const std::string out =
        consoleOf([&] { model = loadObjectTolerant(fixture("png/png_texture.obj"), true); });
    ASSERT_NE(nullptr, model) << out;
    const MAT *painted = BuscaMaterial("pintado");
    const MAT *broken = BuscaMaterial("estragada");
    ASSERT_NE(nullptr, painted);
    ASSERT_NE(nullptr, broken);
    ASSERT_EQ(1u, gTextures.size());
    EXPECT_EQ(dir + "quadrants.png", gTextures[0]->name);
    EXPECT_NE(-1, painted->texture);
    EXPECT_EQ(static_cast<int>(gTextures[0]->id), painted->texture);
    EXPECT_EQ(IndiceMaterial("pintado"), model->meshes[0]->faces[0].material);
    // A PNG that cannot be decoded leaves its material untextured, after the reason.
    EXPECT_EQ(-1, broken->texture);
    const std::string refusal = "PNG inv\xe1lido (arquivo truncado): " + dir +
                                "truncated.png\nAviso! Textura " + dir +
                                "truncated.png n\xe3o pode ser carregada: o material fica sem "
                                "textura.\n";
    EXPECT_NE(std::string::npos, out.find(refusal)) << out;
    const Rgb topLeft = drawn(gTextures[0]->id).atTop(kSide / 4, kSide / 4);
    EXPECT_EQ(kRed, topLeft);
    EXPECT_EQ(GL_NO_ERROR, glGetError());
}

} // namespace

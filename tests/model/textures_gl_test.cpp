// Textures in a real OpenGL context: channels, sizes, shared entries and cube maps.
#include "model/textures.h"

#include <gtest/gtest.h>

#include "common/gl.h"
#include "model/obj.h"
#include "model/read_limits.h"
#include "tests/model/model_support.h"
#include "tests/support/gl_window.h"

namespace {

// Loads fixture images through the library and then asks OpenGL what arrived: level sizes,
// filters, and pixels read back as RGB. SetUp opens the window before the registries' own set-up,
// so a context exists before a test body loads a texture. The loads run inside consoleOf, which
// returns the report as text for the tests that compare it. Results also land in the global
// gTextures and gMaterials, whose entries several tests count exactly, so each test relies on
// starting with empty registries.
class Textures : public ModelRegistries {
protected:
    void SetUp() override
    {
        testwin::open(64, 64);
        ModelRegistries::SetUp();
    }
};

// Asks about whichever texture is bound, so the caller binds first. For a cube map, target is a
// single face while the whole map is bound. A failed query leaves value at 0, because OpenGL does
// not write the result on an error.
GLint level0(GLenum target, GLenum what)
{
    GLint value = 0;
    glGetTexLevelParameteriv(target, 0, what, &value);
    return value;
}

// target names the image to read and bind the binding point that holds it. They are equal for a 2D
// texture, but for a cube map they are a face and GL_TEXTURE_CUBE_MAP. The texture stays bound on
// return, and the greyscale test counts on that when it queries the filter.
std::vector<unsigned char> pixels(GLenum target, GLuint id, GLenum bind)
{
    glBindTexture(bind, id);
    // Must follow the bind, since level0 measures the bound texture. Three bytes go to each texel,
    // so an 8 x 8 picture takes 192.
    std::vector<unsigned char> rgb(3 * level0(target, GL_TEXTURE_WIDTH) * level0(target, GL_TEXTURE_HEIGHT));
    // With the default alignment of 4, OpenGL pads rows on the way out: a row of 5 RGB texels
    // would take 16 bytes instead of 15 and the read would run past the vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(target, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

TEST_F(Textures, GreyscaleUploadsIntoAnRgbTexture)
{
    TEX *t = nullptr;
    consoleOf([&] { t = CarregaTextura(fixture("grey.jpg"), true); });
    ASSERT_NE(nullptr, t);
    // The entry keeps the channel count of the file, although the texture itself reads back as RGB
    // with the grey value in all three components.
    EXPECT_EQ(1, t->channels);
    EXPECT_EQ(nullptr, t->data); // released after the upload
    EXPECT_TRUE(glIsTexture(t->id));
    std::vector<unsigned char> rgb = pixels(GL_TEXTURE_2D, t->id, GL_TEXTURE_2D);
    ASSERT_FALSE(rgb.empty());
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(128, rgb[c], 2);
    GLint minFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    // Asking for mipmaps selects the filter that blends between levels. Without them the filter is
    // plain GL_LINEAR, as the next test checks.
    EXPECT_EQ(GL_LINEAR_MIPMAP_LINEAR, minFilter);
    EXPECT_EQ(GL_NO_ERROR, glGetError());
}

TEST_F(Textures, WithoutMipmapsTheImageKeepsItsSize)
{
    // The 100 x 60 picture is the telling case: rescaling to powers of two would change both its
    // sides.
    struct Case {
        const char *file;
        int width, height;
    } cases[] = {{"wide_256x128.jpg", 256, 128}, {"npot_100x60.jpg", 100, 60}};
    for (const Case &c : cases) {
        TEX *t = nullptr;
        consoleOf([&] { t = CarregaTextura(fixture(c.file), false); });
        ASSERT_NE(nullptr, t);
        glBindTexture(GL_TEXTURE_2D, t->id);
        EXPECT_EQ(c.width, level0(GL_TEXTURE_2D, GL_TEXTURE_WIDTH)) << c.file;
        EXPECT_EQ(c.height, level0(GL_TEXTURE_2D, GL_TEXTURE_HEIGHT)) << c.file;
        GLint minFilter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        EXPECT_EQ(GL_LINEAR, minFilter);
    }
    EXPECT_EQ(GL_NO_ERROR, glGetError());
}

TEST_F(Textures, SamePathTwiceGivesTheSameEntry)
{
    const std::string path = fixture("blue.jpg");
    TEX *first = nullptr, *second = nullptr;
    std::string out = consoleOf([&] {
        first = CarregaTextura(path, false);
        second = CarregaTextura(path, false);
    });
    EXPECT_EQ(first, second);
    EXPECT_EQ(1u, gTextures.size());
    const std::string line = "CarregaTextura: tentando ler '" + path + "'\n";
    // The line appears twice although both calls give one entry, so it announces the call and does
    // not prove that the file was read again.
    EXPECT_EQ(line + line, out);
}

TEST_F(Textures, CubeMapReadsItsSixFiles)
{
    const std::string base = fixtureDir() + "sky";
    TEX *cube = nullptr;
    consoleOf([&] { cube = CarregaCubeMap(base.c_str(), false); });
    ASSERT_NE(nullptr, cube);
    // The cube map is registered under the name of its first face file, not under the base name
    // that the caller passed.
    EXPECT_EQ(base + "_posx.jpg", cube->name);
    ASSERT_EQ(1u, gTextures.size());
    const GLenum targets[6] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                               GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                               GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};
    // One colour per face, in the same order as targets and gCubeFaceNames; a swapped pair of
    // files would show here as a wrong colour.
    const unsigned char colours[6][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                         {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
    for (int i = 0; i < 6; ++i) {
        std::vector<unsigned char> rgb = pixels(targets[i], cube->id, GL_TEXTURE_CUBE_MAP);
        // 48 bytes are 16 texels of 3 bytes, the 4 x 4 picture of one face.
        ASSERT_EQ(48u, rgb.size()) << i;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(colours[i][c], rgb[c], 3) << "face " << gCubeFaceNames[i];
    }
    // The same base again: the registered cube map, nothing read twice.
    TEX *again = nullptr;
    consoleOf([&] { again = CarregaCubeMap(base.c_str(), false); });
    EXPECT_EQ(cube, again);
    EXPECT_EQ(1u, gTextures.size());
    // A base name far longer than a fixed buffer would hold is handled like any other.
    std::string longBase = fixtureDir();
    // Adds 150 characters that leave the path pointing at the same folder. Entries are told apart
    // by the text of the name, so the same six files give a second entry below.
    for (int i = 0; i < 75; ++i)
        longBase += "./";
    longBase += "sky";
    TEX *viaLongName = nullptr;
    consoleOf([&] { viaLongName = CarregaCubeMap(longBase.c_str(), false); });
    ASSERT_NE(nullptr, viaLongName);
    EXPECT_EQ(2u, gTextures.size());
    EXPECT_EQ(GL_NO_ERROR, glGetError());
}

TEST_F(Textures, FilterAdjustmentReachesEveryTexture)
{
    TEX *a = nullptr, *b = nullptr;
    consoleOf([&] {
        a = CarregaTextura(fixture("blue.jpg"), false);
        b = CarregaTextura(fixture("grey.jpg"), false);
    });
    // An id of -1 addresses all registered textures; the later call passes one texture's own id.
    AjustaFiltroTextura(-1, GL_NEAREST, GL_NEAREST);
    for (TEX *t : {a, b}) {
        glBindTexture(GL_TEXTURE_2D, t->id);
        GLint minFilter = 0, magFilter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        EXPECT_EQ(GL_NEAREST, minFilter);
        EXPECT_EQ(GL_NEAREST, magFilter);
    }
    AjustaFiltroTextura(static_cast<int>(a->id), GL_LINEAR, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, a->id);
    GLint minFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(GL_LINEAR, minFilter);
    // The adjustment must not leave 2D texturing switched on for the code that draws next.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

// The tolerant reading of a material whose texture options come before its file name: the
// model gets the texture of that file, and loading it again the tolerant way shares the entry.
TEST_F(Textures, TolerantReadingLoadsTheTextureAfterItsOptions)
{
    OBJ *model = nullptr;
    const std::string out =
        consoleOf([&] { model = loadObjectTolerant(fixture("textured_options.obj"), true); });
    ASSERT_NE(nullptr, model) << out;
    const MAT *blue = BuscaMaterial("azul");
    ASSERT_NE(nullptr, blue);
    ASSERT_EQ(1u, gTextures.size());
    const TEX *t = gTextures[0];
    EXPECT_EQ(fixtureDir() + "blue.jpg", t->name);
    // A material holds the OpenGL id of its texture, not a position in gTextures, whereas a face
    // holds the index of its material.
    EXPECT_EQ(static_cast<int>(t->id), blue->texture);
    EXPECT_EQ(IndiceMaterial("azul"), model->meshes[0]->faces[0].material);
    std::vector<unsigned char> rgb = pixels(GL_TEXTURE_2D, t->id, GL_TEXTURE_2D);
    ASSERT_FALSE(rgb.empty());
    EXPECT_NEAR(0, rgb[0], 8);
    EXPECT_NEAR(255, rgb[2], 8);
    TEX *again = nullptr;
    consoleOf([&] { again = loadTextureTolerant(t->name, true); });
    EXPECT_EQ(t, again);
    EXPECT_EQ(GL_NO_ERROR, glGetError());
}

// A received model's library textures its materials only from inside the model's folder and
// within the pixels its limits leave, decoding them from memory to the same pixels; read as
// this machine's own, "../" reaches beside the folder as it always did.
TEST_F(Textures, AReceivedModelTexturesOnlyFromItsFolderWithinItsPixels)
{
    ScratchFolder folder;
    std::string blue, wide;
    ASSERT_TRUE(readWholeFile(fixture("blue.jpg"), blue));
    ASSERT_TRUE(readWholeFile(fixture("wide_256x128.jpg"), wide));
    folder.write("blue.jpg", blue);
    // The same picture lies beside the model's folder and inside it, so "../blue.jpg" does exist
    // and is turned down for its place alone.
    folder.write("model/blue.jpg", blue);
    folder.write("model/wide.jpg", wide);
    folder.write("model/lib.mtl", "newmtl inside\nmap_Kd blue.jpg\nnewmtl up\nmap_Kd ../blue.jpg\n"
                                  "newmtl wide\nmap_Kd wide.jpg\n");
    const std::string path =
        folder.write("model/m.obj", "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    ReadLimits limits = receivedModelLimits(path);
    // 8 x 8 is 64 pixels and fits; 256 x 128 is 32768 and does not.
    limits.maxImagePixels = 1000; // the 8 x 8 picture, not the 256 x 128 one
    OBJ *model = nullptr;
    std::string console = consoleOf([&] { model = loadObjectTolerant(path, false, limits); });
    ASSERT_NE(nullptr, model) << refusalReason();
    // A refused texture costs the material only its picture: all three materials are still
    // registered, two of them with texture -1.
    ASSERT_EQ(3u, gMaterials.size());
    const MAT *inside = BuscaMaterial("inside");
    ASSERT_NE(nullptr, inside);
    ASSERT_GE(inside->texture, 0);
    const std::vector<unsigned char> rgb =
        pixels(GL_TEXTURE_2D, GLuint(inside->texture), GL_TEXTURE_2D);
    ASSERT_EQ(8u * 8 * 3, rgb.size());
    EXPECT_NEAR(0, rgb[0], 8);
    EXPECT_NEAR(255, rgb[2], 8);
    EXPECT_EQ(-1, BuscaMaterial("up")->texture);
    EXPECT_EQ(-1, BuscaMaterial("wide")->texture);
    for (const std::string &line :
         {std::string("Aviso! Textura ../blue.jpg fora da pasta do modelo: o material fica sem textura.\n"),
          "Aviso! Textura " + folder.model +
              "wide.jpg grande demais (256 x 128) para o limite de pixels: o material fica sem "
              "textura.\n"})
        EXPECT_NE(std::string::npos, console.find(line)) << console;
    // Empties the registries, so that the second reading cannot pick up materials or textures left
    // by the first.
    clear();
    // Without limits passed, the same files now give a texture to each of the three materials.
    console = consoleOf([&] { model = loadObjectTolerant(path, false); });
    ASSERT_NE(nullptr, model) << console;
    for (const char *name : {"inside", "up", "wide"})
        EXPECT_GE(BuscaMaterial(name)->texture, 0) << name;
    EXPECT_EQ(GL_NO_ERROR, glGetError());
}

} // namespace

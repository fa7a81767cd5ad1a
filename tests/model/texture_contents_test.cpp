// What CarregaTextura puts into OpenGL, read back level by level and compared byte for byte with
// the texture that decoding the whole file and handing it to glTexImage2D or gluBuild2DMipmaps
// gives: the same levels with the same pixels, for every size and colour layout.
#include "model/jpeg.h"
#include "model/textures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>

#include "common/gl.h"
#include "tests/model/model_support.h"
#include "tests/support/gl_window.h"

namespace {

// Writes a JPEG of the given size whose pixels change from one to the next (fixed seed), so that
// every rounding in the mipmap levels shows; grey when channels is 1, else RGB.
void writeNoisyJpeg(const std::string &path, int width, int height, int channels)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file) << path;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = channels;
    cinfo.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(width) * channels);
    unsigned state = 12345;
    for (int y = 0; y < height; ++y) {
        for (size_t i = 0; i < row.size(); ++i) {
            state = state * 1103515245u + 12345u;
            row[i] = static_cast<unsigned char>((i * 7 + y * 3) % 256 / 2 + (state >> 16) % 128);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
}

struct Level {
    int width = 0, height = 0, internalFormat = 0;
    std::vector<unsigned char> rgb;
};

// Every defined level of texture id (of target, or of one face of a cube map), as RGB bytes.
std::vector<Level> readLevels(GLuint id, GLenum target = GL_TEXTURE_2D,
                              GLenum face = GL_TEXTURE_2D)
{
    glBindTexture(target, id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<Level> levels;
    for (int i = 0;; ++i) {
        Level level;
        glGetTexLevelParameteriv(face, i, GL_TEXTURE_WIDTH, &level.width);
        glGetTexLevelParameteriv(face, i, GL_TEXTURE_HEIGHT, &level.height);
        glGetTexLevelParameteriv(face, i, GL_TEXTURE_INTERNAL_FORMAT, &level.internalFormat);
        if (level.width == 0 || level.height == 0)
            break;
        level.rgb.resize(3u * level.width * level.height);
        glGetTexImage(face, i, GL_RGB, GL_UNSIGNED_BYTE, level.rgb.data());
        levels.push_back(std::move(level));
    }
    return levels;
}

// The texture as decoding the whole file and uploading it in one call makes it.
std::vector<Level> wholeImageLevels(const std::string &path, bool mipmaps, bool flip = true)
{
    TEX *image = nullptr;
    consoleOf([&] { image = CarregaJPG(path, flip); });
    EXPECT_NE(nullptr, image) << path;
    if (!image)
        return {};
    const GLenum format = image->channels == 1 ? GL_LUMINANCE : GL_RGB;
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (mipmaps)
        gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGB, image->width, image->height, format,
                          GL_UNSIGNED_BYTE, image->data);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, image->width, image->height, 0, format,
                     GL_UNSIGNED_BYTE, image->data);
    delete[] image->data;
    delete image;
    std::vector<Level> levels = readLevels(id);
    glDeleteTextures(1, &id);
    return levels;
}

class TextureContents : public ModelRegistries {
protected:
    void SetUp() override
    {
        testwin::open(64, 64);
        ModelRegistries::SetUp();
    }
    void TearDown() override
    {
        for (const std::string &path : generated_)
            std::remove(path.c_str());
        ModelRegistries::TearDown();
    }
    // A new file name, removed after the test.
    std::string temporaryPath()
    {
        char path[] = "/tmp/fortress_texture_XXXXXX";
        const int fd = mkstemp(path);
        EXPECT_GE(fd, 0);
        close(fd);
        generated_.push_back(path);
        return path;
    }
    std::string generated(int width, int height, int channels)
    {
        const std::string path = temporaryPath();
        writeNoisyJpeg(path, width, height, channels);
        return path;
    }

    // Loads path both ways and compares every level.
    void expectSameTexture(const std::string &path, bool mipmaps, const std::string &what)
    {
        SCOPED_TRACE(what + (mipmaps ? ", with mipmaps" : ", without mipmaps"));
        const std::vector<Level> expected = wholeImageLevels(path, mipmaps);
        TEX *t = nullptr;
        consoleOf([&] { t = CarregaTextura(path, mipmaps); });
        ASSERT_NE(nullptr, t);
        EXPECT_EQ(nullptr, t->data);
        expectSameLevels(expected, readLevels(t->id));
    }

    void expectSameLevels(const std::vector<Level> &expected, const std::vector<Level> &actual)
    {
        ASSERT_FALSE(expected.empty());
        ASSERT_EQ(expected.size(), actual.size()) << "number of levels";
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(expected[i].width, actual[i].width) << "level " << i;
            EXPECT_EQ(expected[i].height, actual[i].height) << "level " << i;
            EXPECT_EQ(GL_RGB, actual[i].internalFormat) << "level " << i;
            ASSERT_EQ(expected[i].rgb.size(), actual[i].rgb.size()) << "level " << i;
            size_t differing = 0, first = 0;
            for (size_t b = 0; b < expected[i].rgb.size(); ++b)
                if (expected[i].rgb[b] != actual[i].rgb[b] && differing++ == 0)
                    first = b;
            EXPECT_EQ(0u, differing) << "level " << i << ", first differing byte " << first;
        }
        EXPECT_EQ(GL_NO_ERROR, glGetError());
    }

private:
    std::vector<std::string> generated_;
};

TEST_F(TextureContents, FixturesLoadAsAWholeImageUploadMakesThem)
{
    // Grey, colour, sides that are not powers of two (rescaled by gluBuild2DMipmaps for the
    // mipmaps) and CMYK.
    for (const char *name : {"grey.jpg", "wide_256x128.jpg", "npot_100x60.jpg", "cmyk_red.jpg",
                             "top_white.jpg"})
        for (bool mipmaps : {false, true}) {
            expectSameTexture(fixture(name), mipmaps, name);
            ModelRegistries::clear();
        }
}

TEST_F(TextureContents, EverySizeGivesTheSameLevels)
{
    // Many bands of rows, one short band, odd heights, one-pixel sides and images that are much
    // taller than wide or wider than tall, in grey and in colour.
    struct Case {
        int width, height;
    } cases[] = {{256, 256}, {64, 512}, {512, 16}, {128, 96}, {100, 33}, {1, 64},
                 {64, 1},    {1, 1},    {2, 256}, {512, 2},  {1, 4096}};
    for (const Case &c : cases)
        for (int channels : {1, 3}) {
            const std::string path = generated(c.width, c.height, channels);
            const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height) +
                                     (channels == 1 ? " grey" : " RGB");
            for (bool mipmaps : {false, true}) {
                expectSameTexture(path, mipmaps, what);
                ModelRegistries::clear();
            }
        }
}

TEST_F(TextureContents, CubeMapFacesHaveTheLevelsOfTheirFiles)
{
    const std::string base = fixtureDir() + "sky";
    TEX *cube = nullptr;
    consoleOf([&] { cube = CarregaCubeMap(base.c_str(), true); });
    ASSERT_NE(nullptr, cube);
    const GLenum faces[6] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                             GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                             GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(gCubeFaceNames[i]);
        const std::string file = base + "_" + gCubeFaceNames[i] + ".jpg";
        const std::vector<Level> expected = wholeImageLevels(file, true, false);
        expectSameLevels(expected, readLevels(cube->id, GL_TEXTURE_CUBE_MAP, faces[i]));
    }
}

TEST_F(TextureContents, TruncatedDataLoadsAsTheDecoderFillsIt)
{
    // The second half of the entropy-coded data is missing: libjpeg warns and fills the rest.
    const std::string whole = generated(256, 256, 3);
    std::FILE *in = std::fopen(whole.c_str(), "rb");
    ASSERT_NE(nullptr, in);
    std::vector<unsigned char> bytes(1 << 20);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
    std::fclose(in);
    const std::string half = temporaryPath();
    std::FILE *out = std::fopen(half.c_str(), "wb");
    ASSERT_NE(nullptr, out);
    std::fwrite(bytes.data(), 1, bytes.size() / 2, out);
    std::fclose(out);
    for (bool mipmaps : {false, true}) {
        testing::internal::CaptureStderr();
        expectSameTexture(half, mipmaps, "truncated");
        const std::string warnings = testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, warnings.find("Premature end of JPEG file")) << warnings;
        ModelRegistries::clear();
    }
}

} // namespace

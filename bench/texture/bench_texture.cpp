// Times CarregaTextura, with and without mipmaps, on a generated 2048 x 2048 colour JPEG and a
// 1024 x 1024 grey one, against the bare libjpeg decode of the same files in the same run, and
// the ways OpenGL offers of making a mipmap chain on the decoded colour image. Needs an X
// display for the OpenGL context. Last two lines: the worst ratio without mipmaps, then the
// worst with mipmaps (CarregaTextura's time / the bare decode's).
#define GL_GLEXT_PROTOTYPES // glGenerateMipmap
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "common/gl.h"
#include "model/jpeg.h"
#include "model/textures.h"

namespace {

const int COLOUR_SIDE = 2048; // pixels
const int GREY_SIDE = 1024;   // pixels
const int QUALITY = 90;       // a typical quality for texture photographs
const int ROUNDS = 30;       // best of, after one warm-up round: the machine may be busy

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A photograph-like picture: smooth gradients, a few hard edges and fine noise, so that the
// decoder does the work a real texture asks of it.
unsigned char sample(int x, int y, int channel, int side)
{
    unsigned seed = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u ^ unsigned(channel) * 83492791u;
    seed ^= seed >> 13;
    seed *= 0x5bd1e995u;
    seed ^= seed >> 15;
    float u = float(x) / side, v = float(y) / side;
    float base = 128 + 80 * std::sin(6.0f * u + 2.0f * channel) * std::cos(4.0f * v - channel);
    if ((x / 128 + y / 96) % 5 == 0)
        base = 255 - base; // block edges
    float value = base + float(seed % 33) - 16;
    return static_cast<unsigned char>(std::clamp(value, 0.0f, 255.0f));
}

void writeJpeg(const std::string &path, int side, int channels)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::perror(path.c_str());
        std::exit(1);
    }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = JDIMENSION(side);
    cinfo.image_height = JDIMENSION(side);
    cinfo.input_components = channels;
    cinfo.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, QUALITY, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(size_t(side) * channels);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x)
            for (int c = 0; c < channels; ++c)
                row[size_t(x) * channels + c] = sample(x, y, c, side);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
}

// The reference: libjpeg's default decode of the file into one buffer, nothing else.
double bareDecode(const std::string &path)
{
    Clock::time_point start = Clock::now();
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        std::exit(2);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    const size_t rowBytes = size_t(cinfo.output_width) * cinfo.output_components;
    unsigned char *pixels = new unsigned char[rowBytes * cinfo.output_height];
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels + rowBytes * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    double ms = millisecondsSince(start);
    delete[] pixels;
    return ms;
}

// Swallows the loader's "tentando ler" line while it is timed.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

// One CarregaTextura until the texture is ready in OpenGL; the texture and its entry are
// released afterwards, untimed, so that every call loads the file again.
double loadTexture(const std::string &path, bool mipmaps)
{
    NullBuffer sink;
    std::streambuf *console = std::cout.rdbuf(&sink);
    Clock::time_point start = Clock::now();
    TEX *texture = CarregaTextura(path, mipmaps);
    glFinish();
    double ms = millisecondsSince(start);
    std::cout.rdbuf(console);
    if (!texture || glGetError() != GL_NO_ERROR) {
        std::fprintf(stderr, "bench_texture: %s did not load\n", path.c_str());
        std::exit(2);
    }
    GLuint id = texture->id;
    glDeleteTextures(1, &id);
    gTextures.erase(std::find(gTextures.begin(), gTextures.end(), texture));
    delete texture;
    return ms;
}

struct Figures {
    double decode = 1e9, plain = 1e9, mipmapped = 1e9; // milliseconds, best of the rounds
};

void measure(const std::string &path, Figures &best)
{
    best.decode = std::min(best.decode, bareDecode(path));
    best.plain = std::min(best.plain, loadTexture(path, false));
    best.mipmapped = std::min(best.mipmapped, loadTexture(path, true));
}

// Milliseconds to upload pixels (bottom-up, as CarregaJPG gives them) into a new texture by one
// of OpenGL's ways of filling its levels, best of the rounds.
double uploadOnly(const TEX *image, void (*fill)(const TEX *))
{
    double best = 1e9;
    for (int r = 0; r <= ROUNDS; ++r) {
        GLuint id = 0;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        Clock::time_point start = Clock::now();
        fill(image);
        glFinish();
        best = std::min(best, millisecondsSince(start));
        glDeleteTextures(1, &id);
    }
    return best;
}

void levelZero(const TEX *t)
{
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, t->width, t->height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                 t->data);
}

// The mipmap builders that keep level 0 and the number of levels; their smaller levels round
// differently from gluBuild2DMipmaps (by up to 4 here), CarregaTextura's do not.
void withGluBuild2DMipmaps(const TEX *t)
{
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGB, t->width, t->height, GL_RGB, GL_UNSIGNED_BYTE,
                      t->data);
}

void withGenerateMipmap(const TEX *t)
{
    levelZero(t);
    glGenerateMipmap(GL_TEXTURE_2D);
}

void withGenerateMipmapParameter(const TEX *t)
{
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    levelZero(t);
}

void onDisplay() {}

} // namespace

int main(int argc, char **argv)
{
    const char *display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::printf("bench_texture: no X display (run it under xvfb-run or in a desktop "
                    "session); nothing measured\n");
        return 0;
    }
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
    glutInitWindowSize(64, 64);
    glutCreateWindow("bench_texture");
    glutDisplayFunc(onDisplay);
    glutMainLoopEvent();

    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string colour = (dir / "fortress_bench_colour_2048.jpg").string();
    const std::string grey = (dir / "fortress_bench_grey_1024.jpg").string();
    writeJpeg(colour, COLOUR_SIDE, 3);
    writeJpeg(grey, GREY_SIDE, 1);
    std::printf("images: %s (%d x %d RGB, %.0f KB), %s (%d x %d grey, %.0f KB), quality %d\n",
                colour.c_str(), COLOUR_SIDE, COLOUR_SIDE,
                std::filesystem::file_size(colour) / 1024.0, grey.c_str(), GREY_SIDE, GREY_SIDE,
                std::filesystem::file_size(grey) / 1024.0, QUALITY);
    std::printf("OpenGL: %s\n", reinterpret_cast<const char *>(glGetString(GL_RENDERER)));
    std::fflush(stdout);

    Figures warmUp, colourBest, greyBest;
    measure(colour, warmUp);
    measure(grey, warmUp);
    for (int r = 0; r < ROUNDS; ++r) {
        measure(colour, colourBest);
        measure(grey, greyBest);
    }

    double worstPlain = 0, worstMipmapped = 0;
    for (auto [name, f] : {std::pair{"colour 2048 x 2048", colourBest},
                           std::pair{"grey 1024 x 1024  ", greyBest}}) {
        double plain = f.plain / f.decode, mipmapped = f.mipmapped / f.decode;
        std::printf("%s: bare decode %6.2f ms, CarregaTextura %6.2f ms (ratio %.2f), "
                    "with mipmaps %6.2f ms (ratio %.2f)\n",
                    name, f.decode, f.plain, plain, f.mipmapped, mipmapped);
        worstPlain = std::max(worstPlain, plain);
        worstMipmapped = std::max(worstMipmapped, mipmapped);
    }
    // The alternatives for the colour image's mipmaps, from pixels already decoded.
    TEX *image = nullptr;
    {
        NullBuffer sink;
        std::streambuf *console = std::cout.rdbuf(&sink);
        image = CarregaJPG(colour, true);
        std::cout.rdbuf(console);
    }
    if (!image)
        return 2;
    const double zero = uploadOnly(image, levelZero);
    std::printf("colour mipmap levels beyond level 0: CarregaTextura %.2f ms (with mipmaps less "
                "without); on the decoded image, gluBuild2DMipmaps %.2f ms, glGenerateMipmap "
                "%.2f ms, GL_GENERATE_MIPMAP %.2f ms (less a glTexImage2D of level 0, %.2f ms)\n",
                colourBest.mipmapped - colourBest.plain,
                uploadOnly(image, withGluBuild2DMipmaps) - zero,
                uploadOnly(image, withGenerateMipmap) - zero,
                uploadOnly(image, withGenerateMipmapParameter) - zero, zero);
    delete[] image->data;
    delete image;

    std::printf("best of %d rounds each; goal: at most 1.25 without mipmaps, 1.5 with\n", ROUNDS);
    std::printf("texture ratio without mipmaps %.3f\n", worstPlain);
    std::printf("texture ratio %.3f\n", worstMipmapped);
    std::remove(colour.c_str());
    std::remove(grey.c_str());
    return 0;
}

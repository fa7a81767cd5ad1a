// Pixels into OpenGL textures: whole images or band by band, with the mipmap levels made here
// the way gluBuild2DMipmaps makes them, at a fraction of its cost.
#include "model/texture_upload.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

bool isPowerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// Rounded mean of each 2 x 2 block of the rows above and below, the way gluBuild2DMipmaps
// rounds, for one output row of outWidth pixels.
template <int CHANNELS>
void halveRow(const unsigned char *__restrict above, const unsigned char *__restrict below,
              unsigned char *__restrict out, int outWidth)
{
    for (int x = 0; x < outWidth; ++x)
        for (int k = 0; k < CHANNELS; ++k) {
            const int i = 2 * x * CHANNELS + k;
            out[x * CHANNELS + k] = static_cast<unsigned char>(
                (above[i] + above[i + CHANNELS] + below[i] + below[i + CHANNELS] + 2) >> 2);
        }
}

// Replaces the image at pixels (width x height, rows packed) by the next smaller mipmap level,
// written from the start of the same buffer. Once a side is down to one pixel, neighbours along
// the other side are averaged in pairs, truncated, again as gluBuild2DMipmaps does.
template <int CHANNELS>
void halveInPlace(unsigned char *pixels, int width, int height, unsigned char *rowBuffer)
{
    const int outWidth = width > 1 ? width / 2 : 1, outHeight = height > 1 ? height / 2 : 1;
    if (width == 1 || height == 1) {
        const int count = outWidth * outHeight;
        for (int p = 0; p < count; ++p)
            for (int k = 0; k < CHANNELS; ++k)
                pixels[p * CHANNELS + k] = static_cast<unsigned char>(
                    (pixels[2 * p * CHANNELS + k] + pixels[(2 * p + 1) * CHANNELS + k]) / 2);
        return;
    }
    const size_t inRow = static_cast<size_t>(width) * CHANNELS;
    const size_t outRow = static_cast<size_t>(outWidth) * CHANNELS;
    // Output row 0 overlaps input row 0, so it goes through the row buffer; every later output
    // row lies wholly before the two input rows it is made from.
    halveRow<CHANNELS>(pixels, pixels + inRow, rowBuffer, outWidth);
    std::memcpy(pixels, rowBuffer, outRow);
    for (int y = 1; y < outHeight; ++y)
        halveRow<CHANNELS>(pixels + 2 * y * inRow, pixels + (2 * y + 1) * inRow,
                           pixels + y * outRow, outWidth);
}

// halveInPlace for 1, 3 or 4 bytes a pixel; rowBuffer holds half a row of the image.
void halve(unsigned char *pixels, int width, int height, int pixelBytes, unsigned char *rowBuffer)
{
    if (pixelBytes == 1)
        halveInPlace<1>(pixels, width, height, rowBuffer);
    else if (pixelBytes == 3)
        halveInPlace<3>(pixels, width, height, rowBuffer);
    else
        halveInPlace<4>(pixels, width, height, rowBuffer);
}

// Uploads, from level + 1 down to 1 x 1, the levels below the one held in pixels (width x
// height, rows packed, format GL_LUMINANCE, GL_RGB or GL_RGBA): the same levels with the same
// pixels as gluBuild2DMipmaps builds from a power-of-two image, at a fraction of its cost.
// Halves the pixels in place.
void uploadLevelsBelow(GLenum target, unsigned char *pixels, int width, int height, int level,
                       GLenum format)
{
    const int pixelBytes = format == GL_LUMINANCE ? 1 : format == GL_RGB ? 3 : 4;
    std::vector<unsigned char> rowBuffer(static_cast<size_t>(width) * pixelBytes / 2 + 1);
    while (width > 1 || height > 1) {
        halve(pixels, width, height, pixelBytes, rowBuffer.data());
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        glTexImage2D(target, ++level, GL_RGB, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    }
}

// Bands of BAND_ROWS rows (the last one may be shorter), from the top of the picture: even, so
// that a band holds whole pairs of rows for the next mipmap level, and small, so that a band is
// still in the cache while it is uploaded and halved.
const int BAND_ROWS = 32;

// Grey pixels widened to RGBX, the layout OpenGL keeps RGB textures in here: uploading that is
// close to a copy, where OpenGL's own widening of GL_LUMINANCE is not. One 32-bit store a pixel
// (bytes g, g, g, 255 in memory order), which the compiler turns into vector code.
void widenGrey(const unsigned char *__restrict grey, size_t count, unsigned char *__restrict rgbx)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    const std::uint32_t spread = 0x01010100u, opaque = 0x000000ffu;
#else
    const std::uint32_t spread = 0x00010101u, opaque = 0xff000000u;
#endif
    for (size_t i = 0; i < count; ++i) {
        const std::uint32_t pixel = grey[i] * spread | opaque;
        std::memcpy(rgbx + 4 * i, &pixel, 4);
    }
}

// A grey or RGB image uploaded into the 2D texture bound band by band as its decoder gives the
// rows: its pixels are never all in memory at once, and each mipmap level gets its rows from the
// band they come from, halved while the band is in the cache.
class BandUpload {
public:
    BandUpload(int width, int height, int pixelBytes, bool mipmaps, const RowSource &nextRows)
        : nextRows_(nextRows), width_(width), height_(height), pixelBytes_(pixelBytes),
          mipmaps_(mipmaps),
          rowBytes_(static_cast<size_t>(width_) * pixelBytes_),
          band_(new unsigned char[rowBytes_ * BAND_ROWS]), rowBuffer_(rowBytes_ / 2 + 1)
    {
        // Every band of a power-of-two image has the same height, a power of two: it is halved
        // until one row is left, at level lastBandLevel_. The next level needs rows of two
        // bands, so the rows of that level are gathered and the rest made at the end.
        if (mipmaps_) {
            int rows = std::min(BAND_ROWS, height_), w = width_;
            while (rows > 1) {
                rows /= 2;
                w = std::max(w / 2, 1);
                ++lastBandLevel_;
            }
            gatheredWidth_ = w;
            gathered_.resize(static_cast<size_t>(w) * (height_ >> lastBandLevel_) * pixelBytes_);
        }
        // Widened pixels of a band or of the gathered level, which is the larger in an image
        // far taller than wide.
        if (pixelBytes_ == 1)
            widened_.reset(
                new unsigned char[4 * std::max(rowBytes_ * BAND_ROWS, gathered_.size())]);
    }

    void run()
    {
        defineLevels();
        for (int band = 0; band * BAND_ROWS < height_; ++band)
            uploadBand(band);
    }

    // The levels below the gathered one, once every row is read.
    void uploadRest()
    {
        if (!mipmaps_)
            return;
        int w = gatheredWidth_, h = height_ >> lastBandLevel_;
        for (int level = lastBandLevel_ + 1; w > 1 || h > 1; ++level) {
            halve(gathered_.data(), w, h, pixelBytes_, rowBuffer_.data());
            w = std::max(w / 2, 1);
            h = std::max(h / 2, 1);
            uploadRows(level, 0, w, h, gathered_.data());
        }
    }

private:
    // Gives every level its size, so that the bands can fill them.
    void defineLevels()
    {
        int w = width_, h = height_;
        for (int level = 0;; ++level) {
            glTexImage2D(GL_TEXTURE_2D, level, GL_RGB, w, h, 0, uploadFormat(), GL_UNSIGNED_BYTE,
                         nullptr);
            if (!mipmaps_ || (w == 1 && h == 1))
                break;
            w = std::max(w / 2, 1);
            h = std::max(h / 2, 1);
        }
    }

    void uploadBand(int band)
    {
        int rows = std::min(BAND_ROWS, height_ - band * BAND_ROWS), w = width_;
        // Rows bottom-up, as the texture has them: the band's top row goes last.
        unsigned char *pointers[BAND_ROWS];
        for (int k = 0; k < rows; ++k)
            pointers[k] = band_.get() + (rows - 1 - k) * rowBytes_;
        nextRows_(pointers, rows);

        int y = height_ - band * BAND_ROWS - rows; // the band's bottom row in the texture
        uploadRows(0, y, w, rows, band_.get());
        if (!mipmaps_)
            return;
        for (int level = 1; level <= lastBandLevel_; ++level) {
            halve(band_.get(), w, rows, pixelBytes_, rowBuffer_.data());
            w = std::max(w / 2, 1);
            rows /= 2;
            y /= 2;
            uploadRows(level, y, w, rows, band_.get());
        }
        std::memcpy(gathered_.data() + static_cast<size_t>(y) * w * pixelBytes_, band_.get(),
                    static_cast<size_t>(w) * pixelBytes_);
    }

    GLenum uploadFormat() const { return pixelBytes_ == 3 ? GL_RGB : GL_RGBA; }

    void uploadRows(int level, int y, int w, int rows, const unsigned char *pixels)
    {
        if (pixelBytes_ == 1) {
            widenGrey(pixels, static_cast<size_t>(w) * rows, widened_.get());
            pixels = widened_.get();
        }
        glTexSubImage2D(GL_TEXTURE_2D, level, 0, y, w, rows, uploadFormat(), GL_UNSIGNED_BYTE,
                        pixels);
    }

    const RowSource &nextRows_;
    int width_, height_; // pixels
    int pixelBytes_;     // 1 grey, 3 RGB, 4 RGBX
    bool mipmaps_;
    size_t rowBytes_;
    std::unique_ptr<unsigned char[]> band_;
    std::unique_ptr<unsigned char[]> widened_; // a grey band as RGBX
    std::vector<unsigned char> rowBuffer_;
    int lastBandLevel_ = 0;
    int gatheredWidth_ = 0;
    std::vector<unsigned char> gathered_; // the level at lastBandLevel_, rows bottom-up
};


} // namespace

bool makesOwnMipmaps(int width, int height)
{
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    return isPowerOfTwo(width) && isPowerOfTwo(height) && width <= maxSide && height <= maxSide;
}

void upload(GLenum target, TEX *t, bool mipmaps)
{
    const GLenum format = t->channels == 1 ? GL_LUMINANCE : GL_RGB;
    if (mipmaps && !makesOwnMipmaps(t->width, t->height)) {
        gluBuild2DMipmaps(target, GL_RGB, t->width, t->height, format, GL_UNSIGNED_BYTE, t->data);
        return;
    }
    glTexImage2D(target, 0, GL_RGB, t->width, t->height, 0, format, GL_UNSIGNED_BYTE, t->data);
    if (mipmaps)
        uploadLevelsBelow(target, t->data, t->width, t->height, 0, format);
}

void freePixels(TEX *t)
{
    delete[] t->data;
    t->data = nullptr;
}

void prepareTexture2D(TEX *t, bool mipmaps)
{
    GLuint id = 0;
    glGenTextures(1, &id);
    t->id = id;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, id);
    // Filters first: OpenGL then sizes its storage for the levels the filter uses, instead of
    // allocating a whole mipmap chain for a texture that has one level.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

void uploadInBands(int width, int height, int pixelBytes, bool mipmaps, const RowSource &nextRows,
                   const std::function<void()> &afterLastRow)
{
    BandUpload load(width, height, pixelBytes, mipmaps, nextRows);
    load.run();
    afterLastRow();
    load.uploadRest();
}

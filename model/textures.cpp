// JPEG decoding through libjpeg (6b interface) and upload into OpenGL textures.
#include "model/textures.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <vector>

#include <jpeglib.h>

#include "common/gl.h"
#include "common/outside_file.h"
#include "model/png.h"

const std::string gCubeFaceNames[6] = {"posx", "negx", "posy", "negy", "posz", "negz"};

namespace {

const GLenum kCubeTargets[6] = {
    GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
    GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
    GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z,
};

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

// Whether the mipmaps of an image can be made here. gluBuild2DMipmaps first rescales an image
// whose sides are not powers of two or that OpenGL cannot hold; those keep going through it.
bool makesOwnMipmaps(int width, int height)
{
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    return isPowerOfTwo(width) && isPowerOfTwo(height) && width <= maxSide && height <= maxSide;
}

// Uploads the pixels of t to target, with every mipmap level when asked.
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

// Adobe applications store CMYK inverted and mark the file; others store it plainly.
void cmykToRgb(TEX *t, bool inverted)
{
    const size_t pixels = static_cast<size_t>(t->width) * t->height;
    unsigned char *d = t->data;
    for (size_t i = 0; i < pixels; ++i) {
        unsigned c = d[4 * i], m = d[4 * i + 1], y = d[4 * i + 2], k = d[4 * i + 3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        d[3 * i] = static_cast<unsigned char>(c * k / 255);
        d[3 * i + 1] = static_cast<unsigned char>(m * k / 255);
        d[3 * i + 2] = static_cast<unsigned char>(y * k / 255);
    }
    t->channels = 3;
}

bool imageTooLarge(const TEX *t)
{
    return t->width > IMAGE_MAX_SIDE || t->height > IMAGE_MAX_SIDE ||
           static_cast<long>(t->width) * t->height > IMAGE_MAX_PIXELS;
}

// An error manager that returns to readJpeg instead of ending the program, keeping the message.
struct ReturningErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jumpBack;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void returnWithError(j_common_ptr cinfo)
{
    ReturningErrors *errors = reinterpret_cast<ReturningErrors *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jumpBack, 1);
}

// Warnings (level -1) report damaged data: a truncated or corrupt image is refused, not shown
// half grey. Trace messages are ignored.
void warningAsError(j_common_ptr cinfo, int level)
{
    if (level < 0)
        returnWithError(cinfo);
}

// DecodificaJPG in steps, so that CarregaTextura can choose the output layout and decode a few
// rows at a time.

// Reads the header; false, after jpeg_abort_decompress, for an image past the size limits. The
// size is known from the header: refuse before the decoder allocates for it.
bool readHeader(jpeg_decompress_struct *cinfo, TEX *texture)
{
    jpeg_read_header(cinfo, TRUE);
    texture->width = static_cast<int>(cinfo->image_width);
    texture->height = static_cast<int>(cinfo->image_height);
    if (imageTooLarge(texture)) {
        jpeg_abort_decompress(cinfo);
        return false;
    }
    return true;
}

// Starts decompression; false, after jpeg_abort_decompress, for a colour layout that is neither
// grey, RGB nor CMYK.
bool startOutput(jpeg_decompress_struct *cinfo, TEX *texture)
{
    jpeg_start_decompress(cinfo);
    texture->channels = cinfo->output_components;
    texture->width = static_cast<int>(cinfo->output_width);
    texture->height = static_cast<int>(cinfo->output_height);
    const int channels = texture->channels;
    if (channels != 1 && channels != 3 && channels != 4) {
        jpeg_abort_decompress(cinfo);
        return false;
    }
    return true;
}

// Allocates texture->data and gives the row pointers into it (rows bottom-up with flip); null,
// after jpeg_abort_decompress, when there is no memory for it.
JSAMPROW *allocateRows(jpeg_decompress_struct *cinfo, TEX *texture, bool flip)
{
    const size_t rowBytes = static_cast<size_t>(texture->width) * texture->channels;
    const size_t height = texture->height;
    texture->data = new (std::nothrow) unsigned char[rowBytes * height];
    if (!texture->data) {
        jpeg_abort_decompress(cinfo);
        return nullptr;
    }
    // From the decoder's own pool, so that an error that leaves this function through the error
    // manager loses nothing: jpeg_destroy_decompress frees it.
    JSAMPROW *rows = static_cast<JSAMPROW *>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(JSAMPROW) * height));
    for (size_t k = 0; k < height; ++k)
        rows[k] = texture->data + rowBytes * (flip ? height - 1 - k : k);
    return rows;
}

// Decodes count more scanlines into rows (fewer only from a source that cannot supply them,
// which a file or memory source never is).
void decodeRows(jpeg_decompress_struct *cinfo, JSAMPROW *rows, JDIMENSION count)
{
    JDIMENSION done = 0;
    while (done < count) {
        JDIMENSION got = jpeg_read_scanlines(cinfo, rows + done, count - done);
        if (got == 0)
            break;
        done += got;
    }
}

void finishDecode(jpeg_decompress_struct *cinfo, TEX *texture)
{
    jpeg_finish_decompress(cinfo);
    if (texture->channels == 4)
        cmykToRgb(texture, cinfo->saw_Adobe_marker);
}

// Opens a JPEG file; null after the message when it cannot be opened or is not a regular file.
FILE *openJpegFile(const std::string &path)
{
    std::uint64_t size = 0;
    std::string why;
    FILE *file = openOutsideStream(path, size, why);
    if (!file)
        reportStream() << "Imposs\xedvel carregar arquivo JPG: " << path << "\n";
    return file;
}

// Says why the image called name was refused.
void reportRefused(const TEX *texture, const std::string &name)
{
    if (imageTooLarge(texture))
        reportStream() << "JPG grande demais (" << texture->width << " x " << texture->height
                       << "): " << name << "\n";
    else
        reportStream() << "Formato de JPG n\xe3o suportado (" << texture->channels
                       << " componentes): " << name << "\n";
}

// Files up to this size are read in one go (bytes); larger ones as the decoder goes.
const long WHOLE_FILE_MAX = 64L << 20;

// Gives the decoder its input: the whole file, read at once into bytes, since one read costs far
// less than the decoder's many small ones; or, for a very large file or without the memory, the
// file itself.
void setSource(jpeg_decompress_struct *cinfo, FILE *file, std::unique_ptr<unsigned char[]> &bytes)
{
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && info.st_size > 0 && info.st_size <= WHOLE_FILE_MAX) {
        const size_t size = static_cast<size_t>(info.st_size);
        bytes.reset(new (std::nothrow) unsigned char[size]);
        if (bytes) {
            // A file that shrank meanwhile gives fewer bytes: the decoder treats it as cut short.
            const size_t got = std::fread(bytes.get(), 1, size, file);
            jpeg_mem_src(cinfo, bytes.get(), static_cast<unsigned long>(got));
            return;
        }
    }
    jpeg_stdio_src(cinfo, file);
}

// libjpeg's standard error manager, whose lines on standard error also name the file, as in
// "tex/crate.jpg: Not a JPEG file: starts with 0x89 0x50": a model names many files.
struct NamingErrors {
    jpeg_error_mgr pub;
    const std::string *path;
};

void messageWithName(j_common_ptr cinfo)
{
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    // After what the report has said so far, which the error may be about to end.
    reportStream() << std::flush;
    std::fprintf(stderr, "%s: %s\n", reinterpret_cast<NamingErrors *>(cinfo->err)->path->c_str(),
                 message);
}

// A JPEG file opened for decoding with libjpeg's standard error manager (a corrupt file ends the
// program), its bytes given to the decoder by setSource. Not ok, after openJpegFile's message,
// when the file cannot be opened.
class JpegFile {
public:
    explicit JpegFile(const std::string &path) : file_(openJpegFile(path)), path_(path)
    {
        if (!file_)
            return;
        cinfo.err = jpeg_std_error(&errors_.pub);
        errors_.pub.output_message = messageWithName;
        errors_.path = &path_;
        jpeg_create_decompress(&cinfo);
        setSource(&cinfo, file_, bytes_);
    }
    ~JpegFile()
    {
        if (!file_)
            return;
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file_);
    }
    JpegFile(const JpegFile &) = delete;
    JpegFile &operator=(const JpegFile &) = delete;

    bool ok() const { return file_ != nullptr; }

    jpeg_decompress_struct cinfo;

private:
    FILE *file_;
    std::string path_;
    NamingErrors errors_;
    std::unique_ptr<unsigned char[]> bytes_;
};

// Says why the image called name was refused and frees what was decoded of it; null.
TEX *refuse(TEX *texture, const std::string &name)
{
    reportRefused(texture, name);
    delete[] texture->data;
    delete texture;
    return nullptr;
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

// A grey or RGB image decoded and uploaded into the 2D texture bound band by band: its pixels
// are never all in memory at once, and each mipmap level gets its rows from the band they come
// from, halved while the band is in the cache. Colour is decoded as RGBX where libjpeg offers
// it, for the same reason grey is widened.
class BandUpload {
public:
    // cinfo has started decompressing, to grey, RGB or RGBX.
    BandUpload(jpeg_decompress_struct *cinfo, bool mipmaps)
        : cinfo_(cinfo), width_(static_cast<int>(cinfo->output_width)),
          height_(static_cast<int>(cinfo->output_height)),
          pixelBytes_(cinfo->output_components), mipmaps_(mipmaps),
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
            decodeAndUploadBand(band);
    }

    // The levels below the gathered one, once the decoder has finished.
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

    void decodeAndUploadBand(int band)
    {
        int rows = std::min(BAND_ROWS, height_ - band * BAND_ROWS), w = width_;
        // Rows bottom-up, as the texture has them: the band's top row goes last.
        JSAMPROW pointers[BAND_ROWS];
        for (int k = 0; k < rows; ++k)
            pointers[k] = band_.get() + (rows - 1 - k) * rowBytes_;
        decodeRows(cinfo_, pointers, static_cast<JDIMENSION>(rows));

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

    jpeg_decompress_struct *cinfo_;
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

// Gives t a new OpenGL name, bound to GL_TEXTURE_2D with its filters, ready for its pixels.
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

// Decodes path (rows bottom-up) into a new texture bound to GL_TEXTURE_2D: grey and RGB images
// band by band, CMYK images and those whose mipmaps gluBuild2DMipmaps has to rescale whole.
// Null, after CarregaJPG's messages, for a file that cannot be opened or an image that is
// refused; a corrupt file ends the program as in CarregaJPG.
TEX *decodeAndUpload(const std::string &path, bool mipmaps)
{
    JpegFile jpeg(path);
    if (!jpeg.ok())
        return nullptr;
    jpeg_decompress_struct &cinfo = jpeg.cinfo;
    TEX *t = new TEX;
    bool ok = readHeader(&cinfo, t);
    const bool inBands =
        ok && (cinfo.out_color_space == JCS_GRAYSCALE || cinfo.out_color_space == JCS_RGB) &&
        (!mipmaps || makesOwnMipmaps(t->width, t->height));
#ifdef JCS_EXTENSIONS
    if (inBands && cinfo.out_color_space == JCS_RGB)
        cinfo.out_color_space = JCS_EXT_RGBX; // the same values, and a fourth byte per pixel
#endif
    ok = ok && startOutput(&cinfo, t);
    JSAMPROW *rows = nullptr;
    if (ok && !inBands)
        ok = (rows = allocateRows(&cinfo, t, true)) != nullptr;
    if (!ok)
        return refuse(t, path);
    if (inBands)
        t->channels = cinfo.out_color_space == JCS_GRAYSCALE ? 1 : 3;

    prepareTexture2D(t, mipmaps);
    if (inBands) {
        BandUpload load(&cinfo, mipmaps);
        load.run();
        finishDecode(&cinfo, t);
        load.uploadRest();
    } else {
        decodeRows(&cinfo, rows, cinfo.output_height);
        finishDecode(&cinfo, t);
        upload(GL_TEXTURE_2D, t, mipmaps);
    }
    freePixels(t);
    return t;
}

} // namespace

bool DecodificaJPG(jpeg_decompress_struct *cinfo, TEX *texture, bool flip)
{
    if (!readHeader(cinfo, texture) || !startOutput(cinfo, texture))
        return false;
    JSAMPROW *rows = allocateRows(cinfo, texture, flip);
    if (!rows)
        return false;
    decodeRows(cinfo, rows, cinfo->output_height);
    finishDecode(cinfo, texture);
    return true;
}

TEX *CarregaJPG(const std::string &path, bool flip)
{
    JpegFile jpeg(path);
    if (!jpeg.ok())
        return nullptr;
    TEX *texture = new TEX;
    if (!DecodificaJPG(&jpeg.cinfo, texture, flip))
        return refuse(texture, path);
    return texture;
}

TEX *readJpeg(const unsigned char *data, size_t size, const std::string &name, bool flip)
{
    if (size == 0) {
        reportStream() << "JPG inv\xe1lido (arquivo vazio): " << name << "\n";
        return nullptr;
    }
    jpeg_decompress_struct cinfo;
    ReturningErrors errors;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = returnWithError;
    errors.pub.emit_message = warningAsError;
    // Only what is set before the jump may be used after it: volatile keeps it out of registers.
    TEX *volatile texture = nullptr;
    if (setjmp(errors.jumpBack)) {
        jpeg_destroy_decompress(&cinfo);
        reportStream() << "JPG inv\xe1lido (" << errors.message << "): " << name << "\n";
        if (texture)
            delete[] texture->data;
        delete texture;
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    // Progressive images keep every coefficient in memory; past this the decoder reports an error.
    cinfo.mem->max_memory_to_use = 256L << 20;
    jpeg_mem_src(&cinfo, const_cast<unsigned char *>(data), static_cast<unsigned long>(size));
    texture = new TEX;
    if (!DecodificaJPG(&cinfo, texture, flip)) {
        jpeg_destroy_decompress(&cinfo);
        return refuse(texture, name);
    }
    jpeg_destroy_decompress(&cinfo);
    texture->name = name;
    return texture;
}

TEX *CarregaTextura(const std::string &name, bool mipmaps)
{
    reportStream() << "CarregaTextura: tentando ler '" << name << "'\n";
    if (name.empty())
        return nullptr;
    int known = IndiceTextura(name);
    if (known >= 0)
        return gTextures[known];
    TEX *t = decodeAndUpload(name, mipmaps);
    if (!t) {
        reportStream() << "Textura n\xe3o pode ser carregada\n" << std::flush;
        std::getchar(); // returns at once when standard input is closed
        std::exit(1);   // a failure: the status says so
    }
    t->name = name;
    gTextures.push_back(t);
    return t;
}

TEX *CarregaCubeMap(const char *baseName, bool mipmaps)
{
    if (!baseName)
        return nullptr;
    const std::string base = baseName;
    int known = IndiceTextura(base + "_" + gCubeFaceNames[0] + ".jpg");
    if (known >= 0)
        return gTextures[known];
    TEX *result = nullptr;
    for (int i = 0; i < 6; ++i) {
        const std::string file = base + "_" + gCubeFaceNames[i] + ".jpg";
        TEX *face = CarregaJPG(file, false);
        if (!face) {
            reportStream() << std::flush;
            std::exit(1); // CarregaJPG has said which file; the status says it failed
        }
        if (i == 0) {
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            result = face;
            GLuint id = 0;
            glGenTextures(1, &id);
            result->id = id;
            glBindTexture(GL_TEXTURE_CUBE_MAP, id);
            result->name = file;
        }
        upload(kCubeTargets[i], face, mipmaps);
        freePixels(face);
        if (i == 0)
            gTextures.push_back(result);
        else
            delete face;
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER,
                    mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return result;
}

void AjustaFiltroTextura(int texture, int minFilter, int magFilter)
{
    glEnable(GL_TEXTURE_2D);
    auto setFilters = [&](GLuint id) {
        glBindTexture(GL_TEXTURE_2D, id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    };
    if (texture == -1) {
        for (TEX *t : gTextures)
            setFilters(t->id);
    } else {
        setFilters(static_cast<GLuint>(texture));
    }
    glDisable(GL_TEXTURE_2D);
}

void LiberaMateriaisTexturas()
{
    reportStream() << "Total de materiais: " << gMaterials.size() << "\n";
    for (MAT *m : gMaterials) {
        reportStream() << m->name << " a: (" << m->ambient[0] << "," << m->ambient[1] << ","
                       << m->ambient[2] << " d: (" << m->diffuse[0] << "," << m->diffuse[1] << ","
                       << m->diffuse[2] << " e: (" << m->emission[0] << "," << m->emission[1] << ","
                       << m->emission[2] << " - " << m->shininess << "\n";
        delete m;
    }
    gMaterials.clear();
    reportStream() << "Total de texturas: " << gTextures.size() << "\n";
    for (TEX *t : gTextures) {
        reportStream() << t->name << ": " << t->width << " x " << t->height << " (id: " << t->id
                       << ")\n";
        delete[] t->data;
        delete t;
    }
    gTextures.clear();
}

TEX *loadTextureTolerant(const std::string &name, bool mipmaps)
{
    if (name.empty() || IndiceTextura(name) >= 0)
        return CarregaTextura(name, mipmaps);
    // The content decides the decoder, not the name: files from the wild are often named .jpg
    // whatever they hold. Both decoders refuse damaged data instead of ending the program.
    std::string bytes;
    TEX *image = nullptr;
    bool png = false;
    if (!readWholeFile(name, bytes)) {
        reportStream() << "Imposs\xedvel carregar arquivo JPG: " << name << "\n";
    } else {
        const unsigned char *data = reinterpret_cast<const unsigned char *>(bytes.data());
        png = hasPngSignature(data, bytes.size());
        image = png ? readPng(data, bytes.size(), name, true)
                    : readJpeg(data, bytes.size(), name, false);
    }
    if (!image) {
        reportStream() << "Aviso! Textura " << name
                       << " n\xe3o pode ser carregada: o material fica sem textura.\n";
        return nullptr;
    }
    if (!png) {
        // A trial decode: the texture is made by CarregaTextura, band by band from the file.
        delete[] image->data;
        delete image;
        return CarregaTextura(name, mipmaps);
    }
    reportStream() << "CarregaTextura: tentando ler '" << name << "'\n";
    prepareTexture2D(image, mipmaps);
    upload(GL_TEXTURE_2D, image, mipmaps);
    freePixels(image);
    gTextures.push_back(image);
    return image;
}

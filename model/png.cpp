// PNG decoding from memory through libpng, refusing bad data with one line instead of ending the
// program. libpng reports errors by longjmp: see PngReading for what that asks of the code.
#include "model/png.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>

#include <png.h>


namespace {

const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

enum class Refusal { NONE, INVALID, TOO_LARGE, FORMAT, MEMORY };

// Everything one decoding owns. An error inside libpng longjmps back to the setjmp in decodifica,
// past every frame in between: so nothing with a destructor lives there, every resource is
// reached from here, set before it can fail, and readPng releases it all on every path.
struct PngReading {
    const unsigned char *data;
    size_t size;     // bytes
    size_t consumed = 0; // bytes handed to libpng so far
    png_structp png = nullptr;
    png_infop info = nullptr;
    unsigned char *pixels = nullptr;
    png_bytep *rows = nullptr;
    int width = 0, height = 0, channels = 0; // pixels, pixels, samples a pixel
    Refusal refusal = Refusal::NONE;
    char message[160] = "";
};

[[noreturn]] void pngError(png_structp png, png_const_charp message)
{
    PngReading *r = static_cast<PngReading *>(png_get_error_ptr(png));
    std::snprintf(r->message, sizeof r->message, "%s", message);
    png_longjmp(png, 1);
}

// libpng warns only about what it sets aside and can do without (a damaged ancillary chunk, an
// odd colour profile, data after the image): the pixels are whole. Unlike libjpeg's warnings,
// which mean pixels made up, these do not refuse the image.
void pngWarning(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep out, size_t count)
{
    PngReading *r = static_cast<PngReading *>(png_get_io_ptr(png));
    if (count > r->size - r->consumed)
        png_error(png, "arquivo truncado");
    std::memcpy(out, r->data + r->consumed, count);
    r->consumed += count;
}

// Decodes r->data, past its signature, into r->pixels; on a refusal sets r->recusa and returns
// with whatever it had acquired still in r.
void decode(PngReading *r, bool flip)
{
    r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, r, pngError, pngWarning);
    if (r->png)
        r->info = png_create_info_struct(r->png);
    if (!r->info) {
        r->refusal = Refusal::MEMORY;
        return;
    }
    if (setjmp(png_jmpbuf(r->png))) {
        r->refusal = Refusal::INVALID;
        return;
    }
    r->consumed = sizeof kSignature;
    png_set_read_fn(r->png, r, readBytes);
    png_set_sig_bytes(r->png, sizeof kSignature);
    // libpng's own bound (a million pixels a side) would refuse some sizes with its message
    // and let others reach ours: one bound, one message.
    png_set_user_limits(r->png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(r->png, r->info);
    r->width = static_cast<int>(png_get_image_width(r->png, r->info));
    r->height = static_cast<int>(png_get_image_height(r->png, r->info));
    // Known from the header, before libpng or this code allocates rows for the image.
    if (imageTooLarge(r->width, r->height)) {
        r->refusal = Refusal::TOO_LARGE;
        return;
    }
    // Palettes and 1, 2 and 4-bit grey to 8 bits a sample, 16 bits rounded to 8. Alpha (and
    // transparency, which the expansion turns into alpha) is dropped: every texture is uploaded
    // as GL_RGB and drawn opaque, so it would be thrown away at the upload anyway, and grey or
    // RGB is the layout the upload takes. No gamma is applied, as for JPEG.
    png_set_expand(r->png);
    png_set_scale_16(r->png);
    png_set_strip_alpha(r->png);
    png_set_interlace_handling(r->png);
    png_read_update_info(r->png, r->info);
    r->channels = png_get_channels(r->png, r->info);
    const size_t rowBytes = static_cast<size_t>(r->width) * r->channels;
    // The rows below are sized for this layout; libpng must not write past them.
    if ((r->channels != 1 && r->channels != 3) || png_get_bit_depth(r->png, r->info) != 8 ||
        png_get_rowbytes(r->png, r->info) != rowBytes) {
        r->refusal = Refusal::FORMAT;
        return;
    }
    const size_t height = static_cast<size_t>(r->height);
    r->pixels = new (std::nothrow) unsigned char[rowBytes * height];
    r->rows = new (std::nothrow) png_bytep[height];
    if (!r->pixels || !r->rows) {
        r->refusal = Refusal::MEMORY;
        return;
    }
    // With flip, the top of the picture goes to the last row, as OpenGL's texture origin and
    // OBJ texture coordinates expect.
    for (size_t k = 0; k < height; ++k)
        r->rows[k] = r->pixels + rowBytes * (flip ? height - 1 - k : k);
    png_read_image(r->png, r->rows);
}

void explainRefusal(const PngReading &r, const std::string &name)
{
    switch (r.refusal) {
    case Refusal::TOO_LARGE:
        reportStream() << "PNG grande demais (" << r.width << " x " << r.height << "): " << name
                       << "\n";
        break;
    case Refusal::FORMAT:
        reportStream() << "Formato de PNG n\xe3o suportado (" << r.channels
                       << " componentes): " << name << "\n";
        break;
    case Refusal::MEMORY:
        reportStream() << "Sem mem\xf3ria para o PNG (" << r.width << " x " << r.height
                       << "): " << name << "\n";
        break;
    default:
        reportStream() << "PNG inv\xe1lido (" << r.message << "): " << name << "\n";
        break;
    }
}

} // namespace

bool hasPngSignature(const unsigned char *data, size_t size)
{
    return size >= sizeof kSignature && std::memcmp(data, kSignature, sizeof kSignature) == 0;
}

bool readPngSize(const unsigned char *data, size_t size, long &width, long &height)
{
    // The signature, then the IHDR chunk: its length, its type, width and height big-endian.
    static const unsigned char kHeader[] = {'I', 'H', 'D', 'R'};
    if (size < 24 || !hasPngSignature(data, size) || std::memcmp(data + 12, kHeader, 4) != 0)
        return false;
    const auto bigEndian = [data](size_t at) {
        return long(data[at]) << 24 | long(data[at + 1]) << 16 | long(data[at + 2]) << 8 |
               long(data[at + 3]);
    };
    width = bigEndian(16);
    height = bigEndian(20);
    return true;
}

// Every chunk lies within the bytes: libpng takes the memory a chunk's length claims (up to
// 2 GB for a text chunk) before it finds the file shorter. A chunk past the end is a file cut
// short.
static bool chunksFit(const unsigned char *data, size_t size)
{
    for (size_t at = 8; at + 8 <= size;) {
        const size_t length = size_t(data[at]) << 24 | size_t(data[at + 1]) << 16 |
                              size_t(data[at + 2]) << 8 | size_t(data[at + 3]);
        if (size - at < 12 || length > size - at - 12)
            return false;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0)
            return true;
        at += 12 + length;
    }
    return true; // what is cut short libpng refuses as it reads
}

TEX *readPng(const unsigned char *data, size_t size, const std::string &name, bool flip)
{
    if (size == 0) {
        reportStream() << "PNG inv\xe1lido (arquivo vazio): " << name << "\n";
        return nullptr;
    }
    if (!hasPngSignature(data, size)) {
        reportStream() << "PNG inv\xe1lido (n\xe3o \xe9 um PNG): " << name << "\n";
        return nullptr;
    }
    if (!chunksFit(data, size)) {
        reportStream() << "PNG inv\xe1lido (arquivo truncado): " << name << "\n";
        return nullptr;
    }
    PngReading r;
    r.data = data;
    r.size = size;
    decode(&r, flip);
    png_destroy_read_struct(&r.png, &r.info, nullptr);
    delete[] r.rows;
    if (r.refusal != Refusal::NONE) {
        delete[] r.pixels;
        explainRefusal(r, name);
        return nullptr;
    }
    TEX *texture = new TEX;
    texture->name = name;
    texture->channels = r.channels;
    texture->width = r.width;
    texture->height = r.height;
    texture->data = r.pixels;
    return texture;
}

// JPEG decoding through libjpeg (6b interface): from files under libjpeg's standard error
// manager, from memory refusing whatever is damaged, and straight into a texture band by band.
#include "model/jpeg.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <sys/stat.h>

#include <jpeglib.h>

#include "common/gl.h"
#include "common/outside_file.h"
#include "model/texture_upload.h"

namespace {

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

// DecodificaJPG in steps, so that loadJpegTexture can choose the output layout and decode a few
// rows at a time.

// Reads the header; false, after jpeg_abort_decompress, for an image past the size limits. The
// size is known from the header: refuse before the decoder allocates for it.
bool readHeader(jpeg_decompress_struct *cinfo, TEX *texture)
{
    jpeg_read_header(cinfo, TRUE);
    texture->width = static_cast<int>(cinfo->image_width);
    texture->height = static_cast<int>(cinfo->image_height);
    if (imageTooLarge(texture->width, texture->height)) {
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
    if (imageTooLarge(texture->width, texture->height))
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

bool readJpegSize(const unsigned char *data, size_t size, long &width, long &height)
{
    if (size == 0)
        return false;
    jpeg_decompress_struct cinfo;
    ReturningErrors errors;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = returnWithError;
    errors.pub.emit_message = warningAsError;
    if (setjmp(errors.jumpBack)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, const_cast<unsigned char *>(data), static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    width = static_cast<long>(cinfo.image_width);
    height = static_cast<long>(cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

TEX *loadJpegTexture(const std::string &path, bool mipmaps)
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
        // Colour comes as RGBX where libjpeg offers it: OpenGL keeps RGB textures so here.
        uploadInBands(
            t->width, t->height, cinfo.output_components, mipmaps,
            [&cinfo](unsigned char **band, int count) {
                decodeRows(&cinfo, band, static_cast<JDIMENSION>(count));
            },
            [&cinfo, t] { finishDecode(&cinfo, t); });
    } else {
        decodeRows(&cinfo, rows, cinfo.output_height);
        finishDecode(&cinfo, t);
        upload(GL_TEXTURE_2D, t, mipmaps);
    }
    freePixels(t);
    return t;
}

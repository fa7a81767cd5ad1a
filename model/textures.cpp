// JPEG decoding through libjpeg (6b interface) and upload into OpenGL textures.
#include "model/textures.h"

#include <csetjmp>
#include <cstdio>
#include <iostream>
#include <new>
#include <sys/stat.h>

#include <jpeglib.h>

#include "common/gl.h"

const std::string gCubeFaceNames[6] = {"posx", "negx", "posy", "negy", "posz", "negz"};

namespace {

const GLenum kCubeTargets[6] = {
    GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
    GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
    GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z,
};

void envia(GLenum target, const TEX *t, bool mipmaps)
{
    GLenum format = t->channels == 1 ? GL_LUMINANCE : GL_RGB;
    if (mipmaps)
        gluBuild2DMipmaps(target, GL_RGB, t->width, t->height, format, GL_UNSIGNED_BYTE, t->data);
    else
        glTexImage2D(target, 0, GL_RGB, t->width, t->height, 0, format, GL_UNSIGNED_BYTE,
                     t->data);
}

void liberaPixels(TEX *t)
{
    delete[] t->data;
    t->data = nullptr;
}

// Adobe applications store CMYK inverted and mark the file; others store it plainly.
void cmykParaRgb(TEX *t, bool inverted)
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

bool grandeDemais(const TEX *t)
{
    return t->width > JPG_MAX_LADO || t->height > JPG_MAX_LADO ||
           static_cast<long>(t->width) * t->height > JPG_MAX_PIXELS;
}

// An error manager that returns to LeJPG instead of ending the program, keeping the message.
struct ErroJPG {
    jpeg_error_mgr pub;
    std::jmp_buf volta;
    char mensagem[JMSG_LENGTH_MAX];
};

[[noreturn]] void voltaComErro(j_common_ptr cinfo)
{
    ErroJPG *erro = reinterpret_cast<ErroJPG *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, erro->mensagem);
    std::longjmp(erro->volta, 1);
}

// Warnings (level -1) report damaged data: a truncated or corrupt image is refused, not shown
// half grey. Trace messages are ignored.
void avisoComoErro(j_common_ptr cinfo, int level)
{
    if (level < 0)
        voltaComErro(cinfo);
}

} // namespace

bool DecodificaJPG(jpeg_decompress_struct *cinfo, TEX *texture, bool flip)
{
    jpeg_read_header(cinfo, TRUE);
    // The size is known from the header: refuse before the decoder allocates for it.
    texture->width = static_cast<int>(cinfo->image_width);
    texture->height = static_cast<int>(cinfo->image_height);
    if (grandeDemais(texture)) {
        jpeg_abort_decompress(cinfo);
        return false;
    }
    jpeg_start_decompress(cinfo);
    texture->channels = cinfo->output_components;
    texture->width = static_cast<int>(cinfo->output_width);
    texture->height = static_cast<int>(cinfo->output_height);
    const int channels = texture->channels;
    if (channels != 1 && channels != 3 && channels != 4) {
        jpeg_abort_decompress(cinfo);
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(texture->width) * channels;
    const size_t height = texture->height;
    texture->data = new (std::nothrow) unsigned char[rowBytes * height];
    if (!texture->data) {
        jpeg_abort_decompress(cinfo);
        return false;
    }
    // From the decoder's own pool, so that an error that leaves this function through the error
    // manager loses nothing: jpeg_destroy_decompress frees it.
    JSAMPROW *rows = static_cast<JSAMPROW *>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(JSAMPROW) * height));
    for (size_t k = 0; k < height; ++k)
        rows[k] = texture->data + rowBytes * (flip ? height - 1 - k : k);
    while (cinfo->output_scanline < cinfo->output_height) {
        JDIMENSION done = cinfo->output_scanline;
        JDIMENSION got = jpeg_read_scanlines(cinfo, rows + done, cinfo->output_height - done);
        if (got == 0)
            break;
    }
    jpeg_finish_decompress(cinfo);
    if (channels == 4)
        cmykParaRgb(texture, cinfo->saw_Adobe_marker);
    return true;
}

TEX *CarregaJPG(const std::string &path, bool flip)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    struct stat info;
    if (file && (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))) {
        std::fclose(file);
        file = nullptr;
    }
    if (!file) {
        std::cout << "Imposs\xedvel carregar arquivo JPG: " << path << "\n";
        return nullptr;
    }
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    TEX *texture = new TEX;
    bool ok = DecodificaJPG(&cinfo, texture, flip);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    if (!ok) {
        if (grandeDemais(texture))
            std::cout << "JPG grande demais (" << texture->width << " x " << texture->height
                      << "): " << path << "\n";
        else
            std::cout << "Formato de JPG n\xe3o suportado (" << texture->channels
                      << " componentes): " << path << "\n";
        delete texture;
        return nullptr;
    }
    return texture;
}

TEX *LeJPG(const unsigned char *data, size_t size, const std::string &name, bool flip)
{
    if (size == 0) {
        std::cout << "JPG inv\xe1lido (arquivo vazio): " << name << "\n";
        return nullptr;
    }
    jpeg_decompress_struct cinfo;
    ErroJPG erro;
    cinfo.err = jpeg_std_error(&erro.pub);
    erro.pub.error_exit = voltaComErro;
    erro.pub.emit_message = avisoComoErro;
    // Only what is set before the jump may be used after it: volatile keeps it out of registers.
    TEX *volatile texture = nullptr;
    if (setjmp(erro.volta)) {
        jpeg_destroy_decompress(&cinfo);
        std::cout << "JPG inv\xe1lido (" << erro.mensagem << "): " << name << "\n";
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
        if (grandeDemais(texture))
            std::cout << "JPG grande demais (" << texture->width << " x " << texture->height
                      << "): " << name << "\n";
        else
            std::cout << "Formato de JPG n\xe3o suportado (" << texture->channels
                      << " componentes): " << name << "\n";
        delete[] texture->data;
        delete texture;
        return nullptr;
    }
    jpeg_destroy_decompress(&cinfo);
    texture->name = name;
    return texture;
}

TEX *CarregaTextura(const std::string &name, bool mipmaps)
{
    std::cout << "CarregaTextura: tentando ler '" << name << "'\n";
    if (name.empty())
        return nullptr;
    int known = IndiceTextura(name);
    if (known >= 0)
        return gTextures[known];
    TEX *t = CarregaJPG(name, true);
    if (!t) {
        std::cout << "Textura n\xe3o pode ser carregada\n" << std::flush;
        std::getchar(); // returns at once when standard input is closed
        std::exit(1);   // a failure: the status says so
    }
    t->name = name;
    GLuint id = 0;
    glGenTextures(1, &id);
    t->id = id;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, id);
    envia(GL_TEXTURE_2D, t, mipmaps);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    liberaPixels(t);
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
            std::cout << std::flush;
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
        envia(kCubeTargets[i], face, mipmaps);
        liberaPixels(face);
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
    auto ajusta = [&](GLuint id) {
        glBindTexture(GL_TEXTURE_2D, id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    };
    if (texture == -1) {
        for (TEX *t : gTextures)
            ajusta(t->id);
    } else {
        ajusta(static_cast<GLuint>(texture));
    }
    glDisable(GL_TEXTURE_2D);
}

void LiberaMateriaisTexturas()
{
    std::cout << "Total de materiais: " << gMaterials.size() << "\n";
    for (MAT *m : gMaterials) {
        std::cout << m->name << " a: (" << m->ambient[0] << "," << m->ambient[1] << ","
                  << m->ambient[2] << " d: (" << m->diffuse[0] << "," << m->diffuse[1] << ","
                  << m->diffuse[2] << " e: (" << m->emission[0] << "," << m->emission[1] << ","
                  << m->emission[2] << " - " << m->shininess << "\n";
        delete m;
    }
    gMaterials.clear();
    std::cout << "Total de texturas: " << gTextures.size() << "\n";
    for (TEX *t : gTextures) {
        std::cout << t->name << ": " << t->width << " x " << t->height << " (id: " << t->id
                  << ")\n";
        delete[] t->data;
        delete t;
    }
    gTextures.clear();
}

TEX *CarregaTexturaTolerante(const std::string &name, bool mipmaps)
{
    if (name.empty() || IndiceTextura(name) >= 0)
        return CarregaTextura(name, mipmaps);
    // A trial decode that refuses damaged data instead of ending the program; the texture is
    // then made by CarregaTextura, so that every texture goes through the same upload.
    std::string bytes;
    TEX *trial = nullptr;
    if (!LeArquivoInteiro(name, bytes))
        std::cout << "Imposs\xedvel carregar arquivo JPG: " << name << "\n";
    else
        trial = LeJPG(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), name,
                      false);
    if (!trial) {
        std::cout << "Aviso! Textura " << name
                  << " n\xe3o pode ser carregada: o material fica sem textura.\n";
        return nullptr;
    }
    delete[] trial->data;
    delete trial;
    return CarregaTextura(name, mipmaps);
}

// The texture registry: 2D textures and six-file cube maps shared by path in gTextures, the
// tolerant loading that picks the decoder by content, and the report that releases them.
#include "model/textures.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "common/gl.h"
#include "common/outside_file.h"
#include "model/jpeg.h"
#include "model/png.h"
#include "model/texture_upload.h"

// Hands out one shared TEX per image path: a loader looks the path up first and only on a miss
// decodes the file, uploads it and appends it to gTextures. The registry owns those objects, so
// the plain pointers returned stay valid until LiberaMateriaisTexturas deletes them. The loaders
// differ in what a failure costs: CarregaTextura and CarregaCubeMap end the program, while
// loadTextureTolerant and loadTextureWithin warn and return null. Loading needs a current OpenGL
// context.
const std::string gCubeFaceNames[6] = {"posx", "negx", "posy", "negy", "posz", "negz"};

namespace {

// Same order as gCubeFaceNames, since one index picks both: 2 is posy and
// GL_TEXTURE_CUBE_MAP_POSITIVE_Y.
const GLenum kCubeTargets[6] = {
    GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
    GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
    GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z,
};

} // namespace

TEX *CarregaTextura(const std::string &name, bool mipmaps)
{
    reportStream() << "CarregaTextura: tentando ler '" << name << "'\n";
    if (name.empty())
        return nullptr;
    int known = IndiceTextura(name);
    if (known >= 0)
        return gTextures[known];
    TEX *t = loadJpegTexture(name, mipmaps);
    if (!t) {
        // Flushed because the program now waits for input; the message could otherwise still sit
        // in the buffer.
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
    // A cube map is registered under its first face, so base "sky" is looked up as "sky_posx.jpg".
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
        // The first face's TEX becomes the cube map's own. The OpenGL name is made only once that
        // file has decoded, and it stays bound for the other five uploads.
        if (i == 0) {
            // Rows are packed: an RGB row 5 pixels wide takes 15 bytes, where OpenGL's default
            // alignment of 4 would step 16.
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
        // The registry takes over the first face; the other five only carried pixels to OpenGL and
        // go at once.
        if (i == 0)
            gTextures.push_back(result);
        else
            delete face;
    }
    // Applies to the cube map still bound from the loop. OpenGL's default minifying filter expects
    // mipmaps, so a texture with level 0 alone would be incomplete without GL_LINEAR here.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER,
                    mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return result;
}

// texture is an OpenGL name (TEX::id), not an index into gTextures. On return the last texture set
// is still bound and GL_TEXTURE_2D is disabled, whatever the state was before.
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
        // Null for textures whose pixels went through freePixels, which delete[] accepts.
        delete[] t->data;
        delete t;
    }
    gTextures.clear();
}

TEX *loadTextureTolerant(const std::string &name, bool mipmaps)
{
    // Neither case can reach the exit in CarregaTextura: an empty name gives null there and a
    // registered one is returned before any decoding.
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
    // CarregaTextura ends the program on a JPEG it cannot load, so it is called only after the
    // same file has decoded here.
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

bool pictureSize(const unsigned char *data, size_t size, long &width, long &height)
{
    return hasPngSignature(data, size) ? readPngSize(data, size, width, height)
                                       : readJpegSize(data, size, width, height);
}

TEX *loadTextureWithin(const std::string &name, bool mipmaps, ReadLimits &left)
{
    if (name.empty())
        return nullptr;
    const int known = IndiceTextura(name);
    // A texture already registered takes nothing from left, so materials sharing a picture pay for
    // it once.
    if (known >= 0)
        return gTextures[size_t(known)];
    reportStream() << "CarregaTextura: tentando ler '" << name << "'\n";
    std::string bytes, why;
    std::uint64_t size = 0;
    const int fd =
        openModelFile(left, name, size, why, std::min(OUTSIDE_FILE_LIMIT, left.maxFileBytes));
    // errno is tested before anything is printed, since output may change it. EXDEV marks a file
    // outside the model's folder and gets its own warning.
    if (fd < 0 && errno == EXDEV) {
        reportStream() << "Aviso! Textura " << name
                       << " fora da pasta do modelo: o material fica sem textura.\n";
        return nullptr;
    }
    if (fd < 0 || !readOutsideDescriptor(fd, size, bytes, why, size)) {
        reportStream() << "Imposs\xedvel carregar arquivo JPG: " << name << "\n"
                       << "Aviso! Textura " << name
                       << " n\xe3o pode ser carregada: o material fica sem textura.\n";
        return nullptr;
    }
    // Bytes read count even when the picture is refused below. The limit given to openModelFile is
    // never above maxFileBytes, which is what keeps this unsigned subtraction from wrapping.
    left.maxFileBytes -= bytes.size();
    const unsigned char *data = reinterpret_cast<const unsigned char *>(bytes.data());
    long width = 0, height = 0;
    // Checked from the header, before memory for the pixels is taken. With 16777216 pixels left, a
    // 4096 x 4096 picture just fits and leaves 0, so even a 1 x 1 one after it is refused.
    // Negative sizes are kept out of the casts, which would make them huge; an unreadable header
    // is left to the decoder.
    if (pictureSize(data, bytes.size(), width, height) && width >= 0 && height >= 0 &&
        std::uint64_t(width) * std::uint64_t(height) > left.maxImagePixels) {
        reportStream() << "Aviso! Textura " << name << " grande demais (" << width << " x "
                       << height << ") para o limite de pixels: o material fica sem textura.\n";
        return nullptr;
    }
    TEX *image = hasPngSignature(data, bytes.size()) ? readPng(data, bytes.size(), name, true)
                                                     : readJpeg(data, bytes.size(), name, true);
    if (!image) {
        reportStream() << "Aviso! Textura " << name
                       << " n\xe3o pode ser carregada: o material fica sem textura.\n";
        return nullptr;
    }
    // Clamped so that the budget stops at 0 instead of wrapping to a huge one: a picture whose
    // header could not be read above has not been compared with it.
    left.maxImagePixels -= std::min(left.maxImagePixels,
                                    std::uint64_t(image->width) * std::uint64_t(image->height));
    prepareTexture2D(image, mipmaps);
    upload(GL_TEXTURE_2D, image, mipmaps);
    freePixels(image);
    gTextures.push_back(image);
    return image;
}

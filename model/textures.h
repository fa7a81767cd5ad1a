// JPEG textures (and PNG in the tolerant reading): 2D textures and six-file cube maps, shared by
// path in gTextures, and the report that releases materials and textures.
#pragma once

#include <cstddef>
#include <string>

#include "model/model.h"

struct jpeg_decompress_struct;

// Face names of a cube map, in the order of the OpenGL cube-map targets (+x, -x, +y, -y, +z, -z).
extern const std::string gCubeFaceNames[6];

// The registered texture for path, loaded on first use; null for an empty name. A file that
// cannot be read ends the program after a message.
TEX *CarregaTextura(const std::string &name, bool mipmaps);
// Reads base_posx.jpg ... base_negz.jpg into one cube-map texture, registered under the name
// of its first file; a second call with the same base returns that texture.
TEX *CarregaCubeMap(const char *baseName, bool mipmaps);
// Decodes a JPEG file (rows bottom-up when flip is set); null when it cannot be opened or its
// colour layout is not supported. A corrupt file ends the program (libjpeg's error manager).
TEX *CarregaJPG(const std::string &path, bool flip);
// Decodes a JPEG held in memory without ever ending the program: a corrupt, truncated or
// oversized image, or an unsupported colour layout, prints one line naming name and gives null.
// Warnings about damaged data count as errors here. Pixels are released with delete[].
TEX *readJpeg(const unsigned char *data, size_t size, const std::string &name, bool flip);
// Fills channels, size and pixels from a decompressor whose source is set. Four-component
// (CMYK) images come out as RGB; false for layouts that are neither grey, RGB nor CMYK, and for
// images past IMAGE_MAX_SIDE pixels a side or IMAGE_MAX_PIXELS pixels in all (width and height are
// still filled in, so the caller can tell).
bool DecodificaJPG(jpeg_decompress_struct *cinfo, TEX *texture, bool flip);

// Sets both filters of one 2D texture, or of every registered texture when texture is -1.
void AjustaFiltroTextura(int texture, int minFilter, int magFilter);
// Prints every material and texture, then empties both registries.
void LiberaMateriaisTexturas();
// CarregaTextura for the tolerant reading: a file that cannot be opened or decoded prints a
// warning and gives null (the material stays untextured) instead of ending the program. The
// file's content picks the decoder: PNG (see readPng) when it starts with the PNG signature, else
// JPEG, whatever its name says. A PNG goes through the same upload, filters and mipmaps.
TEX *loadTextureTolerant(const std::string &name, bool mipmaps);

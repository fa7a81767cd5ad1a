// Textures from JPEG files (and PNG in the tolerant reading): 2D textures and six-file cube maps,
// shared by path in gTextures, and the report that releases materials and textures.
#pragma once

#include <cstddef>
#include <string>

#include "model/model.h"
#include "model/read_limits.h"

// Face names of a cube map, in the order of the OpenGL cube-map targets (+x, -x, +y, -y, +z, -z).
extern const std::string gCubeFaceNames[6];

// The registered texture for path, loaded on first use; null for an empty name. A file that
// cannot be read ends the program after a message.
TEX *CarregaTextura(const std::string &name, bool mipmaps);
// Reads base_posx.jpg ... base_negz.jpg into one cube-map texture, registered under the name
// of its first file; a second call with the same base returns that texture.
TEX *CarregaCubeMap(const char *baseName, bool mipmaps);
// Sets both filters of one 2D texture, or of every registered texture when texture is -1.
void AjustaFiltroTextura(int texture, int minFilter, int magFilter);
// Prints every material and texture, then empties both registries.
void LiberaMateriaisTexturas();
// CarregaTextura for the tolerant reading: a file that cannot be opened or decoded prints a
// warning and gives null (the material stays untextured) instead of ending the program. The
// file's content picks the decoder: PNG (see readPng) when it starts with the PNG signature, else
// JPEG, whatever its name says. A PNG goes through the same upload, filters and mipmaps.
TEX *loadTextureTolerant(const std::string &name, bool mipmaps);
// loadTextureTolerant for a model held to limits, taking from left, what the reading's limits
// leave: the file opens only inside left.folder and its bytes come off maxFileBytes; a picture
// whose header gives more pixels than maxImagePixels leaves is not decoded, and one decoded
// takes its pixels off it. Each refusal is a warning and null (the material stays untextured).
// Decoded from memory, JPEG and PNG alike.
TEX *loadTextureWithin(const std::string &name, bool mipmaps, ReadLimits &left);

// The size (pixels) a PNG or JPEG header gives, the bytes choosing the format as
// loadTextureTolerant does; false when the header cannot be read.
bool pictureSize(const unsigned char *data, size_t size, long &width, long &height);

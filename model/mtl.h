// Wavefront MTL reader: adds the materials of a library to the shared registry gMaterials.
#pragma once

#include <cstddef>
#include <string>

#include "model/model.h"

// Reads directory + file; a library that cannot be opened is reported and adds nothing.
void CarregaMateriais(const std::string &file, const std::string &directory, bool mipmaps);
// The same reading on bytes in memory; textures ("map_Kd") are loaded through textura.
void LeMateriais(const char *data, size_t size, const std::string &directory, bool mipmaps,
                 TEX *(*textura)(const std::string &path, bool mipmaps));

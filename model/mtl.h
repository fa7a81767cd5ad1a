// Wavefront MTL reader: adds the materials of a library to the shared registry gMaterials.
#pragma once

#include <cstddef>
#include <string>

#include "model/model.h"
#include "model/read_limits.h"

// Numbers are read as atof reads them. A property line whose values are too few, or not finite
// numbers (nan, inf, beyond the largest float), is reported and changes nothing; an "Ns" past
// the range 0 to 1000 gives the nearest end of OpenGL's 0 to 128.

// Reads directory + file; a library that cannot be opened is reported and adds nothing.
void CarregaMateriais(const std::string &file, const std::string &directory, bool mipmaps);
// The same reading on bytes in memory; textures ("map_Kd") are loaded through textura.
void readMaterials(const char *data, size_t size, const std::string &directory, bool mipmaps,
                   TEX *(*texture)(const std::string &path, bool mipmaps));
// The tolerant reading: texture options before the file name of "map_Kd" (-s 1 1 1, -clamp on,
// ...) are skipped, and a texture that cannot be read leaves the material untextured
// (loadTextureTolerant) instead of ending the program.
void loadMaterialsTolerant(const std::string &file, const std::string &directory, bool mipmaps);
void readMaterialsTolerant(const char *data, size_t size, const std::string &directory,
                           bool mipmaps, TEX *(*texture)(const std::string &path, bool mipmaps));
// loadMaterialsTolerant for a model held to limits, taking from left, what the reading's limits
// leave: a library or texture outside left.folder is left out with a warning, the library's
// bytes come off maxFileBytes, each new material off maxMaterials (past it the rest are left
// out, with one warning), and textures are read by loadTextureWithin.
void loadMaterialsWithin(const std::string &file, const std::string &directory, bool mipmaps,
                         ReadLimits &left);

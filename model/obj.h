// Wavefront OBJ reader: one model per file, one mesh per object, with its console report.
#pragma once

#include <cstddef>
#include <string>

#include "model/model.h"
#include "model/read_limits.h"

// How the reader gets the files a model names. The game uses the real loaders; tests and
// fuzzers hand in their own so that reading from memory touches no file and no OpenGL.
struct Loaders {
    void (*materials)(const std::string &file, const std::string &directory, bool mipmaps);
    TEX *(*texture)(const std::string &path, bool mipmaps);
};
// CarregaMateriais and CarregaTextura.
Loaders defaultLoaders();

// The largest coordinate read, either way (positions, normals, texture coordinates): far beyond
// any model, and small enough that what drawing and cooking make of coordinates (an edge's cross
// product, its squared length) stays finite in single precision. Both readings refuse a model
// with a coordinate beyond it, or one written as an infinity or not-a-number, naming the line.
constexpr float OBJ_MAX_COORDINATE = 1e9f;

// Reads the model at path; null when the file cannot be opened or the model is refused.
OBJ *CarregaObjeto(const std::string &path, bool mipmaps);
// The same reading on bytes already in memory; path names the model in the report and gives
// the directory of the files it names. chunks is the number of stretches the bytes are split
// into at line breaks, each parsed on a thread of its own when it is large enough (0: one per
// core for large inputs); the result and the report do not depend on it.
OBJ *readObject(const char *data, size_t size, const std::string &path, bool mipmaps,
                const Loaders &loaders, int chunks = 0);

// The tolerant reading loads what the strict one refuses when the geometry itself is sound:
// - a "usemtl" naming a material that does not exist: the faces after it get no material (-1),
//   with one warning line per missing name;
// - a "usemtl" name with blanks around it matches the material named without them;
// - "map_Kd" with texture options before the file name (map_Kd -s 1 1 1 t.jpg) loads the file;
// - negative face numbers count back from the last vertex, normal or texture coordinate read
//   so far in the current mesh (-1 the last one);
// - a texture that cannot be read leaves its material untextured after a warning, instead of
//   ending the program;
// - file names ("mtllib", "map_Kd", "usemat") are taken as exporters write them: '\' separates
//   folders, quotes around the name are dropped, blanks inside it are kept (the rest of the line),
//   and a name that finds no file finds the one that matches ignoring case, folder by folder;
// - "newmtl" names the material with the rest of its line, and "usemtl" finds a material with
//   the same words (runs of blanks compare equal, quotes around dropped);
// - faces that name no normals get normals computed once read (computeNormals): smooth across
//   edges under 60 degrees, flat across sharper ones;
// - a tab after a keyword separates as a blank does ("v\t0 0 0"), and a line that ends in a
//   backslash goes on with the next one (the backslash and the line break read as one blank;
//   messages name the first of the lines).
// Everything else reads exactly as CarregaObjeto reads it. What is still refused (a face naming
// a vertex the mesh lacks, a coordinate past OBJ_MAX_COORDINATE, a model without vertices, a file
// that cannot be read) prints one line that says why and gives null.
// loadMaterialsTolerant and loadTextureTolerant.
Loaders tolerantLoaders();
// Reads the model at path the tolerant way (see the rules); null when still refused.
OBJ *loadObjectTolerant(const std::string &path, bool mipmaps);
// readObject the tolerant way.
OBJ *readObjectTolerant(const char *data, size_t size, const std::string &path, bool mipmaps,
                        const Loaders &loaders, int chunks = 0);
// The same readings held to limits (see ReadLimits): the model's counts are checked after the
// first pass over the file, before any list is made. A material library or texture outside
// limits.folder is left out with a warning; the library's own loaders (tolerantLoaders) read
// those inside under what the limits leave, other loaders get their names as before.
OBJ *loadObjectTolerant(const std::string &path, bool mipmaps, const ReadLimits &limits);
OBJ *readObjectTolerant(const char *data, size_t size, const std::string &path, bool mipmaps,
                        const Loaders &loaders, const ReadLimits &limits, int chunks = 0);

// Why the last reading of a model on this thread gave null, in English on one line (for
// instance "the model has no vertices"), for programs that report it their own way; empty after
// a successful one. The console lines of the readings stay as they are.
std::string refusalReason();

void EscalaObjeto(OBJ *model, float factor);

// One float read from [*cursor, end) the way std::istream >> float reads it in the C locale.
// Returns false where the stream would fail (nothing more is read from a failed stream); the
// value is then 0, or the largest float on overflow, or untouched at the end of the text.
bool extractFloat(const char **cursor, const char *end, float *value);

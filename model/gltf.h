// glTF 2.0 reading (a .gltf with its buffers and images, embedded or beside it, or one .glb)
// into the same models the OBJ reader makes. CarregaObjeto, readObject and their tolerant forms
// hand glTF to it when the bytes say so, whatever the file is called.
#pragma once

#include <cstddef>
#include <string>

#include "model/model.h"
#include "model/read_limits.h"

// Whether the bytes are glTF: binary glTF's magic "glTF", or JSON text (after blanks) that opens
// with '{' and names "asset".
bool isGltf(const char *data, size_t size);

// The most vertices and faces one glTF model may hold, over every mesh as its scene places
// them: a mesh that many nodes show is counted at each. Far beyond a model the game draws at
// its pace, and a bound on what a small file naming one large mesh many times can make the
// reader allocate (a face costs about 100 bytes).
const size_t GLTF_MAX_VERTICES = size_t(1) << 24;
const size_t GLTF_MAX_FACES = size_t(1) << 24;

// The largest coordinate kept, either way, as the OBJ reader's OBJ_MAX_COORDINATE.
constexpr float GLTF_MAX_COORDINATE = 1e9f;

// How the reader hands on an image it has decoded when the program gives its own loader (tests,
// fuzzers): the image's name and whether mipmaps are asked for, as Loaders::textura.
using TextureLoader = TEX *(*)(const std::string &name, bool mipmaps);

// Reads the glTF bytes as model path: every mesh the scene places (the default scene, else the
// first; with none, every node that no other node holds), one MESH per node with a mesh, the
// nodes' transforms applied to positions and normals. Triangles, strips and fans become
// triangles; points and lines are skipped with a warning. Missing normals are computed flat
// (one per face). Texture coordinates follow the OBJ convention (v runs up the image).
// Materials: the base colour factor and texture (or KHR_materials_pbrSpecularGlossiness's
// diffuse), the colour's alpha kept only for alphaMode BLEND, as an OBJ's "d". Images (PNG or
// JPEG, picked by their bytes) go through the library's decoders; with the library's own
// loader (CarregaTextura or loadTextureTolerant) they become OpenGL textures, registered by
// name (the file's path, or "path#image N" for one held inside the model); any other loader is
// handed that name once the image has decoded. An image that cannot be read refuses the model in the strict reading and
// leaves its material untextured after a warning in the tolerant one.
// Refused, with one report line naming path and the reason, null returned and reason set (in
// English): what is malformed (an index, accessor, buffer view or node out of range, a missing
// buffer, a wrong accessor type, a stride that is no stride, a node reached twice or inside
// itself, a coordinate that is not finite or lies beyond GLTF_MAX_COORDINATE), what passes the
// limits above, and an extension the file requires that is not read here.
// Each file the buffers or images name is read once, however many entries name it, and a .glb's
// binary chunk is held once.
OBJ *readGltf(const char *data, size_t size, const std::string &path, bool mipmaps,
              TextureLoader textures, bool tolerant, std::string &reason);
// The same reading held to limits (see ReadLimits), counted from the file before what they
// bound is allocated: its JSON's values, the files it names (each once; a buffer outside
// limits.folder refuses the model, an image there is refused as an image that cannot be read),
// the meshes, vertices, faces (and their corners) its scene places, its materials, and its
// pictures' pixels, known from their headers before they are decoded.
OBJ *readGltf(const char *data, size_t size, const std::string &path, bool mipmaps,
              TextureLoader textures, bool tolerant, const ReadLimits &limits,
              std::string &reason);

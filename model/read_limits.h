// What reading one model may open and take. A model of this machine's own is read with the
// defaults: only the formats' own bounds (GLTF_MAX_FACES, IMAGE_MAX_PIXELS, OUTSIDE_FILE_LIMIT)
// hold, as they always have. A model another machine sent is held to receivedModelLimits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

const std::size_t NO_COUNT_LIMIT = std::numeric_limits<std::size_t>::max();
const std::uint64_t NO_SIZE_LIMIT = std::numeric_limits<std::uint64_t>::max();

// Passed by reference to one reading; nothing keeps it. A model past a limit is refused with one
// line that names it, before the memory for what passes it is taken. A picture past what is
// left of maxImagePixels, or a file outside folder that only a material or texture names, is
// left out with a warning in the tolerant reading instead: the material stays untextured.
struct ReadLimits {
    // Empty: the model opens any file it names, as written ("../textures/x.png" among them).
    // Otherwise only files inside this folder: a name with "..", an absolute name or a link
    // that leads out is never opened, whether or not something is there.
    std::string folder;
    std::size_t maxVertices = NO_COUNT_LIMIT; ///< positions as the model places them (an OBJ's
                                              ///< normals and texture coordinates each too)
    std::size_t maxFaces = NO_COUNT_LIMIT;
    std::size_t maxCorners = NO_COUNT_LIMIT;  ///< corners of all faces together
    std::size_t maxMeshes = NO_COUNT_LIMIT;   ///< an OBJ's objects, a glTF's nodes with a mesh
    std::size_t maxMaterials = NO_COUNT_LIMIT; ///< materials made (MTL newmtl, glTF materials)
    std::size_t maxStatements = NO_COUNT_LIMIT; ///< an OBJ's o, mtllib, usemtl and usemat lines
    std::size_t maxJsonValues = NO_COUNT_LIMIT; ///< a glTF's JSON values (objects, arrays, ...)
    std::uint64_t maxFileBytes = NO_SIZE_LIMIT;   ///< bytes of the files read, each file once
    std::uint64_t maxImagePixels = NO_SIZE_LIMIT; ///< pixels of every picture decoded, together
};

// What a game's models received from a host may hold, all of them together. Measured through
// the joiner's whole path (reading, normals, the cooked body, drawing's arrays and display
// lists): about 350 bytes a face, 65 a vertex and 30 a corner past a triangle's three. With the
// game itself (about 120 MB) the joiner stays under 1 GB.
const std::size_t RECEIVED_MAX_VERTICES = std::size_t(1) << 20;
const std::size_t RECEIVED_MAX_FACES = std::size_t(1) << 20;
const std::size_t RECEIVED_MAX_CORNERS = std::size_t(1) << 22;
// Far more than real models have; each costs up to a few kilobytes however small its text.
const std::size_t RECEIVED_MAX_MESHES = std::size_t(1) << 14;
const std::size_t RECEIVED_MAX_MATERIALS = std::size_t(1) << 14;
const std::size_t RECEIVED_MAX_STATEMENTS = std::size_t(1) << 16;
const std::size_t RECEIVED_MAX_JSON_VALUES = std::size_t(1) << 15;
// As much as a host sends of all its models' files.
const std::uint64_t RECEIVED_MAX_FILE_BYTES = std::uint64_t(64) << 20;
// Four 2048 x 2048 pictures; a texture takes about 5 bytes a pixel with its mipmaps.
const std::uint64_t RECEIVED_MAX_IMAGE_PIXELS = std::uint64_t(1) << 24;

// Whether limits is a default one: such a reading takes the library's usual paths.
bool isUnlimited(const ReadLimits &limits);

// The limits above, with folder the one that holds the file at modelPath.
ReadLimits receivedModelLimits(const std::string &modelPath);

// The folder part of path, up to its last '/' included; empty for a bare name.
std::string folderOf(const std::string &path);

// Opens a file the model names: as openOutsideFile does, and with limits.folder set only inside
// it (openOutsideFileWithin).
int openModelFile(const ReadLimits &limits, const std::string &path, std::uint64_t &size,
                  std::string &why, std::uint64_t sizeLimit);
// Reads all of the file at path, opened by openModelFile with at most limits.maxFileBytes (and
// OUTSIDE_FILE_LIMIT) read; false with why set.
bool readModelFile(const ReadLimits &limits, const std::string &path, std::string &out,
                   std::string &why);
// Whether the file at path lies outside limits.folder (never, without one); a file that is not
// there lies outside only when its path leads out.
bool liesOutside(const ReadLimits &limits, const std::string &path);

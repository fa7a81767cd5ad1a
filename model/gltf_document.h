// The glTF document as text, before tinygltf parses it: the shape of its JSON, measured
// without building it, and a .glb made again around other JSON. Private to the glTF reader.
#pragma once

#include <cstddef>
#include <string>

namespace gltfreading {

// Whether the JSON text nests its arrays and objects at most limit deep. tinygltf turns
// "extras" and "extensions" into values by recursion, so a deeper document would exhaust the
// stack: it is measured first, brackets inside strings left out.
bool nestsWithin(const char *text, size_t size, int limit);

// Whether the JSON text holds more than limit values: each array or object is one, and so is
// each element of one (one more than its commas), strings left out of the count.
bool jsonValuesPast(const char *text, size_t size, size_t limit);

// Whether the binary chunk of a .glb of size bytes, if it has one, lies inside the file and
// inside the length its header gives. tinygltf checks the chunk's length without its 8 bytes of
// header, and would read past the end of a file that claims them.
bool binaryChunkFits(const char *data, size_t size);

// A .glb of size bytes whose JSON chunk (jsonSize bytes after the header's 20) is json instead,
// padded with blanks as the format asks, its binary chunk as it was.
std::string withJsonChunk(const char *data, size_t size, size_t jsonSize, std::string json);

} // namespace gltfreading

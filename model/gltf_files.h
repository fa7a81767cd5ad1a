// The files a glTF document's buffers and images name, each read once however often it is named,
// and only where the reading's limits allow. Private to the glTF reader.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "model/gltf_nodes.h"

namespace gltfreading {

// How the reader reaches the files a document names: only inside folder when it is set, and at
// most bytesLeft bytes of them in all (limit is the whole budget, for messages). tinygltf's file
// callbacks take it as their user data and count every byte they read against it.
struct FileAccess {
    std::string folder;
    std::uint64_t bytesLeft = 0;
    std::uint64_t limit = 0;
};

tg::FsCallbacks fileCallbacks(FileAccess &access);

// tinygltf loads every buffer and image entry on its own: a document naming one large file a
// hundred times would take a hundred copies. Reads the document's JSON (a .gltf's text or a
// .glb's JSON chunk; directory is the model's folder ending in '/', or empty) and, when some
// file is named twice, gives in shared the JSON to hand tinygltf instead: each file named by
// one buffer (and one image), the other entries left as one-byte stand-ins and the buffer views
// and textures that used them turned to that one. A .glb's buffers without a uri all hold its
// binary chunk, and share it the same way. False, shared untouched, when nothing is to change.
// Refuses a buffer outside access.folder and files that hold more than access.bytesLeft
// together; an image outside it refuses the model, or in the tolerant reading is dropped after
// warn says so (its textures then have no picture). Bytes that are no JSON change nothing, for
// tinygltf to refuse.
bool shareFiles(const char *json, size_t size, bool glb, const std::string &directory,
                bool tolerant, const FileAccess &access,
                const std::function<void(const std::string &)> &warn, std::string &shared);

} // namespace gltfreading

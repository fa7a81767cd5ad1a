// Feeds arbitrary bytes to the glTF reader, both readings, as a model in the glTF fixtures'
// folder: the buffers and images a mutated file names there are read through the library's
// file callbacks. Images are decoded by the library's decoders and never uploaded. Every model
// accepted must be safe to draw and cook.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/model/model_checks.h"
#include "model/gltf.h"
#include "model/textures.h"

namespace {

TEX *noTexture(const std::string &, bool) { return nullptr; }

const std::string kPath = std::string(FORTRESS_GLTF_FIXTURES) + "/fuzz.gltf";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    for (bool tolerant : {false, true}) {
        std::string reason;
        OBJ *model = readGltf(bytes, size, kPath, false, noTexture, tolerant, reason);
        fuzzchecks::check((model == nullptr) != reason.empty());
        fuzzchecks::check(reason.find('\n') == std::string::npos);
        if (model) {
            fuzzchecks::safeToCook(model, gMaterials.size());
            fuzzchecks::coordinatesInRange(model, GLTF_MAX_COORDINATE);
            for (const MESH *mesh : model->meshes)
                for (const FACE &face : mesh->faces) {
                    fuzzchecks::check(face.normalIndex.size() == 3);
                    for (int n : face.normalIndex)
                        fuzzchecks::check(!fuzzchecks::outside(n, mesh->normals.size()));
                    for (int t : face.texcoordIndex)
                        fuzzchecks::check(!fuzzchecks::outside(t, mesh->texcoords.size()));
                }
        }
        LiberaObjetos(nullptr);
        LiberaMateriaisTexturas();
    }
    return 0;
}

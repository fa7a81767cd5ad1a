// Feeds arbitrary bytes to the glTF reader, both readings and the tolerant one held to a received
// model's limits, as a model in the glTF fixtures' folder: the buffers and images a mutated file
// names there are read through the library's file callbacks. Images are decoded by the library's
// decoders and never uploaded. Every model accepted must be safe to draw and cook, and within
// the limits it was read under.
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
    static const ReadLimits received = receivedModelLimits(kPath);
    for (int reading = 0; reading < 3; ++reading) {
        const bool tolerant = reading > 0;
        const ReadLimits limits = reading == 2 ? received : ReadLimits();
        std::string reason;
        OBJ *model = readGltf(bytes, size, kPath, false, noTexture, tolerant, limits, reason);
        fuzzchecks::check((model == nullptr) != reason.empty());
        fuzzchecks::check(reason.find('\n') == std::string::npos);
        if (model) {
            fuzzchecks::safeToCook(model, gMaterials.size());
            fuzzchecks::coordinatesInRange(model, GLTF_MAX_COORDINATE);
            fuzzchecks::withinLimits(model, limits);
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

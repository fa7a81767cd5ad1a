// Feeds arbitrary bytes to the MTL reader from memory, read strictly and tolerantly; textures
// are not loaded.
#include <cstdint>

#include "model/mtl.h"
#include "model/textures.h"

namespace {

TEX *semTextura(const std::string &, bool) { return nullptr; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    LeMateriais(text, size, "fuzz/", false, semTextura);
    // Names stay unique whatever the input.
    for (size_t i = 0; i < gMaterials.size(); ++i)
        if (IndiceMaterial(gMaterials[i]->name) != static_cast<int>(i))
            __builtin_trap();
    const size_t strict = gMaterials.size();
    LiberaMateriaisTexturas();
    // The tolerant reading differs only in the texture file it takes: the same materials.
    LeMateriaisTolerante(text, size, "fuzz/", false, semTextura);
    if (gMaterials.size() != strict)
        __builtin_trap();
    LiberaMateriaisTexturas();
    return 0;
}

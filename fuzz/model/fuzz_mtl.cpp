// Feeds arbitrary bytes to the MTL reader from memory; textures are not loaded.
#include <cstdint>
#include <cstdio>

#include "model/mtl.h"
#include "model/textures.h"

namespace {

TEX *semTextura(const std::string &, bool) { return nullptr; }

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    LeMateriais(reinterpret_cast<const char *>(data), size, "fuzz/", false, semTextura);
    // Names stay unique whatever the input.
    for (size_t i = 0; i < gMaterials.size(); ++i)
        if (IndiceMaterial(gMaterials[i]->name) != static_cast<int>(i))
            __builtin_trap();
    LiberaMateriaisTexturas();
    return 0;
}

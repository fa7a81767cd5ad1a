// Feeds arbitrary bytes to the MTL reader from memory, read strictly and tolerantly; textures
// are not loaded, but their names are resolved on disk.
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "model/mtl.h"
#include "model/textures.h"

namespace {

TEX *noTexture(const std::string &, bool) { return nullptr; }

// What OpenGL's lighting gets of every material: finite colours, an exponent in 0 to 128.
void usableByOpenGl()
{
    for (const MAT *m : gMaterials) {
        for (const float *colour : {m->ambient, m->diffuse, m->specular, m->emission})
            for (int k = 0; k < 4; ++k)
                if (!std::isfinite(colour[k]))
                    __builtin_trap();
        if (!(m->shininess >= 0 && m->shininess <= 128))
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    readMaterials(text, size, "fuzz/", false, noTexture);
    // Names stay unique whatever the input.
    for (size_t i = 0; i < gMaterials.size(); ++i)
        if (IndiceMaterial(gMaterials[i]->name) != static_cast<int>(i))
            __builtin_trap();
    usableByOpenGl();
    std::set<std::string> strict;
    for (const MAT *m : gMaterials)
        strict.insert(m->name);
    LiberaMateriaisTexturas();
    // The tolerant reading names a material with the rest of its "newmtl" line, which starts
    // with the strict name: names stay unique, and their first words are the strict names.
    readMaterialsTolerant(text, size, "fuzz/", false, noTexture);
    std::set<std::string> firstWords;
    for (size_t i = 0; i < gMaterials.size(); ++i) {
        if (IndiceMaterial(gMaterials[i]->name) != static_cast<int>(i))
            __builtin_trap();
        const std::vector<std::string> words = Palavras(gMaterials[i]->name);
        if (words.empty())
            __builtin_trap();
        firstWords.insert(words[0]);
    }
    if (firstWords != strict)
        __builtin_trap();
    usableByOpenGl();
    LiberaMateriaisTexturas();
    return 0;
}

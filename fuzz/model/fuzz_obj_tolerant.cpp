// Feeds arbitrary bytes to the tolerant OBJ reader from memory, read whole and split between
// threads, and holds it to the strict reading: a model the strict reader accepts must read the
// same way tolerantly. Material libraries come from a fixed text; textures are not loaded.
#include <cstdint>

#include "fuzz/model/model_checks.h"
#include "model/draw.h"
#include "model/mtl.h"
#include "model/obj.h"
#include "model/textures.h"

namespace {

TEX *noTexture(const std::string &, bool) { return nullptr; }

// The same two materials both ways; the tolerant library skips the texture options.
void strictLibrary(const std::string &, const std::string &, bool)
{
    static const char kLibrary[] = "newmtl a\nKd 1 0 0\nnewmtl b\nmap_Kd t.jpg\n";
    LeMateriais(kLibrary, sizeof kLibrary - 1, "", false, noTexture);
}

void tolerantLibrary(const std::string &, const std::string &, bool)
{
    static const char kLibrary[] = "newmtl a\nKd 1 0 0\nnewmtl b\nmap_Kd -s 1 1 1 t.jpg\n";
    LeMateriaisTolerante(kLibrary, sizeof kLibrary - 1, "", false, noTexture);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    // Each reading starts from an empty material registry, so the material numbers compare.
    OBJ *strict = LeObjeto(text, size, "fuzz/model.obj", false,
                           Carregadores{strictLibrary, noTexture}, 1);
    LiberaMateriaisTexturas();
    const Carregadores tolerant{tolerantLibrary, noTexture};
    OBJ *model = LeObjetoTolerante(text, size, "fuzz/model.obj", false, tolerant, 1);
    const size_t materials = gMaterials.size();
    LiberaMateriaisTexturas();
    OBJ *split = LeObjetoTolerante(text, size, "fuzz/model.obj", false, tolerant, 3);
    fuzzchecks::sameModel(model, split);
    if (strict)
        fuzzchecks::sameModel(strict, model, true);
    if (model) {
        fuzzchecks::safeToCook(model, materials);
        EscalaObjeto(model, 1.5f);
        GeraNormaisObjeto(model);
    }
    LiberaObjetos(nullptr);
    LiberaMateriaisTexturas();
    return 0;
}

// Feeds arbitrary bytes to the OBJ reader from memory, read whole and split between threads.
// Material libraries come from a fixed text and textures are not loaded, so no file, no OpenGL
// and no program exit is involved.
#include <cstdint>

#include "fuzz/model/model_checks.h"
#include "model/draw.h"
#include "model/mtl.h"
#include "model/obj.h"
#include "model/textures.h"

namespace {

TEX *noTexture(const std::string &, bool) { return nullptr; }

void fixedMaterials(const std::string &, const std::string &, bool)
{
    static const char kLibrary[] = "newmtl a\nKd 1 0 0\nnewmtl b\nmap_Kd t.jpg\n";
    readMaterials(kLibrary, sizeof kLibrary - 1, "", false, noTexture);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    OBJ *model =
        readObject(text, size, "fuzz/model.obj", false, Loaders{fixedMaterials, noTexture}, 1);
    // Materials are shared by name: the second reading starts from the same empty registry, so
    // the same material numbers.
    LiberaMateriaisTexturas();
    OBJ *split =
        readObject(text, size, "fuzz/model.obj", false, Loaders{fixedMaterials, noTexture}, 3);
    // The split reading must build what the reading in one piece builds.
    fuzzchecks::sameModel(model, split);
    if (model) {
        fuzzchecks::safeToCook(model, 2);
        fuzzchecks::coordinatesInRange(model, OBJ_MAX_COORDINATE);
        EscalaObjeto(model, 1.5f);
        GeraNormaisObjeto(model);
    }
    LiberaObjetos(nullptr);
    LiberaMateriaisTexturas();
    return 0;
}

// Feeds arbitrary bytes to the OBJ reader from memory. Material libraries come from a fixed
// text and textures are not loaded, so no file, no OpenGL and no program exit is involved.
#include <cstdint>
#include <cstdio>

#include "model/draw.h"
#include "model/mtl.h"
#include "model/obj.h"
#include "model/textures.h"

namespace {

TEX *semTextura(const std::string &, bool) { return nullptr; }

void materiaisFixos(const std::string &, const std::string &, bool)
{
    static const char kLibrary[] = "newmtl a\nKd 1 0 0\nnewmtl b\nmap_Kd t.jpg\n";
    LeMateriais(kLibrary, sizeof kLibrary - 1, "", false, semTextura);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The reader's report would drown the fuzzer's own output.
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    OBJ *model = LeObjeto(reinterpret_cast<const char *>(data), size, "fuzz/model.obj", false,
                          Carregadores{materiaisFixos, semTextura});
    if (model) {
        // What the reader accepts must be safe to cook: every vertex index inside its mesh.
        for (const MESH *mesh : model->meshes)
            for (const FACE &face : mesh->faces) {
                if (face.n != static_cast<int>(face.vertexIndex.size()) || face.n < 1)
                    __builtin_trap();
                for (int v : face.vertexIndex)
                    if (v < 0 || v >= static_cast<int>(mesh->vertices.size()))
                        __builtin_trap();
            }
        EscalaObjeto(model, 1.5f);
        GeraNormaisObjeto(model);
    }
    LiberaObjetos(nullptr);
    LiberaMateriaisTexturas();
    return 0;
}

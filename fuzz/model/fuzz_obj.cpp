// Feeds arbitrary bytes to the OBJ reader from memory, read whole and split between threads.
// Material libraries come from a fixed text and textures are not loaded, so no file, no OpenGL
// and no program exit is involved.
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

// The split reading must build what the reading in one piece builds.
void mesmoModelo(const OBJ *a, const OBJ *b)
{
    if ((a == nullptr) != (b == nullptr))
        __builtin_trap();
    if (!a)
        return;
    if (a->meshes.size() != b->meshes.size() || a->hasNormals != b->hasNormals)
        __builtin_trap();
    for (size_t m = 0; m < a->meshes.size(); ++m) {
        const MESH &x = *a->meshes[m], &y = *b->meshes[m];
        if (x.name != y.name || x.vertices.size() != y.vertices.size() ||
            x.normals.size() != y.normals.size() || x.texcoords.size() != y.texcoords.size() ||
            x.faces.size() != y.faces.size())
            __builtin_trap();
        for (size_t i = 0; i < x.faces.size(); ++i) {
            const FACE &f = x.faces[i], &g = y.faces[i];
            if (f.n != g.n || f.vertexIndex != g.vertexIndex || f.normalIndex != g.normalIndex ||
                f.texcoordIndex != g.texcoordIndex || f.material != g.material)
                __builtin_trap();
        }
    }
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
    const char *text = reinterpret_cast<const char *>(data);
    OBJ *model = LeObjeto(text, size, "fuzz/model.obj", false,
                          Carregadores{materiaisFixos, semTextura}, 1);
    // Materials are shared by name: the second reading starts from the same empty registry, so
    // the same material numbers.
    LiberaMateriaisTexturas();
    OBJ *split = LeObjeto(text, size, "fuzz/model.obj", false,
                          Carregadores{materiaisFixos, semTextura}, 3);
    mesmoModelo(model, split);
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

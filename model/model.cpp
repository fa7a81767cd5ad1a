// Registries, lookups, releases and helpers shared by the readers and the drawing.
#include "model/model.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <sys/stat.h>

#include "common/outside_file.h"

std::vector<MAT *> gMaterials;
std::vector<TEX *> gTextures;
std::vector<OBJ *> gObjects;

namespace {

std::ostream *gRelatorio = &std::cout;

// Frees what is still registered when the process ends (memory only: the OpenGL context is
// gone by then). Defined after the registries, so it runs before they are destroyed.
struct RegistryCleanup {
    ~RegistryCleanup()
    {
        for (OBJ *model : gObjects)
            LiberaObjeto(model);
        gObjects.clear();
        for (MAT *m : gMaterials)
            delete m;
        gMaterials.clear();
        for (TEX *t : gTextures) {
            delete[] t->data;
            delete t;
        }
        gTextures.clear();
    }
} gRegistryCleanup;

const float kDegToRad = 3.1415926f / 180.0f;

} // namespace

int IndiceMaterial(const std::string &name)
{
    for (size_t i = 0; i < gMaterials.size(); ++i)
        if (gMaterials[i]->name == name)
            return static_cast<int>(i);
    return -1;
}

int IndiceTextura(const std::string &name)
{
    for (size_t i = 0; i < gTextures.size(); ++i)
        if (gTextures[i]->name == name)
            return static_cast<int>(i);
    return -1;
}

MAT *BuscaMaterial(const std::string &name)
{
    int i = IndiceMaterial(name);
    return i < 0 ? nullptr : gMaterials[i];
}

void LiberaObjeto(OBJ *model)
{
    if (!model)
        return;
    for (MESH *mesh : model->meshes)
        delete mesh;
    delete model;
}

void LiberaObjetos(OBJ *model)
{
    if (!model) {
        for (OBJ *m : gObjects)
            LiberaObjeto(m);
        gObjects.clear();
        return;
    }
    // A model that is not registered is left alone: we cannot know whether it is still alive.
    for (auto it = gObjects.begin(); it != gObjects.end(); ++it) {
        if (*it == model) {
            gObjects.erase(it);
            LiberaObjeto(model);
            return;
        }
    }
}

void Normaliza(VERT &v)
{
    float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length == 0)
        return;
    v.x /= length;
    v.y /= length;
    v.z /= length;
}

void ProdutoVetorial(const VERT &a, const VERT &b, VERT &out)
{
    VERT r;
    r.x = a.y * b.z - a.z * b.y;
    r.y = a.z * b.x - a.x * b.z;
    r.z = a.x * b.y - a.y * b.x;
    out = r;
}

void NormalFace(const VERT &a, const VERT &b, const VERT &c, VERT &out)
{
    VERT e1, e2;
    e1.x = a.x - b.x;
    e1.y = a.y - b.y;
    e1.z = a.z - b.z;
    e2.x = c.x - b.x;
    e2.y = c.y - b.y;
    e2.z = c.z - b.z;
    ProdutoVetorial(e2, e1, out);
    Normaliza(out);
}

void RotacionaZ(const VERT &src, VERT &dst, float degrees)
{
    float r = degrees * kDegToRad, c = std::cos(r), s = std::sin(r);
    dst.x = c * src.x + s * src.y;
    dst.y = c * src.y - s * src.x;
    dst.z = src.z;
}

void RotacionaY(const VERT &src, VERT &dst, float degrees)
{
    float r = degrees * kDegToRad, c = std::cos(r), s = std::sin(r);
    dst.x = c * src.x - s * src.z;
    dst.y = src.y;
    dst.z = c * src.z + s * src.x;
}

void RotacionaX(const VERT &src, VERT &dst, float degrees)
{
    float r = degrees * kDegToRad, c = std::cos(r), s = std::sin(r);
    dst.x = src.x;
    dst.y = c * src.y + s * src.z;
    dst.z = c * src.z - s * src.y;
}

std::vector<std::string> Palavras(const std::string &text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

std::vector<std::string> Divide(const std::string &text, const std::string &separator)
{
    std::vector<std::string> pieces;
    std::string rest = text;
    for (;;) {
        size_t at = separator.empty() ? std::string::npos : rest.find(separator);
        if (at == std::string::npos || at == 0) {
            pieces.push_back(rest);
            return pieces;
        }
        pieces.push_back(rest.substr(0, at));
        rest = rest.substr(at + separator.size());
    }
}

int LeIndice(const char **cursor, char *delimiter)
{
    char buffer[10];
    int copied = 0;
    bool tooLong = false;
    const char *p = *cursor;
    for (; *p && *p != '/' && *p != ' '; ++p) {
        if (copied < 9)
            buffer[copied++] = *p;
        else
            tooLong = true;
    }
    buffer[copied] = '\0';
    if (*p == '/' || *p == ' ') {
        *delimiter = *p;
        ++p;
    }
    *cursor = p;
    if (copied == 0 || tooLong)
        return -1;
    return std::atoi(buffer);
}

bool LeArquivoInteiro(const std::string &path, std::string &out)
{
    std::string why;
    return readOutsideFile(path, out, why);
}

void DefineRelatorio(std::ostream *saida) { gRelatorio = saida; }

std::ostream &Relatorio()
{
    // Without a buffer every write fails quietly and goes nowhere.
    static std::ostream desligado(nullptr);
    return gRelatorio ? *gRelatorio : desligado;
}

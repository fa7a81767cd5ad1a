// Checks shared by the OBJ fuzz targets: two readings that must agree, and what every accepted
// model must satisfy to be drawn and cooked safely. A failed check traps.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstring>

#include "model/model.h"
#include "model/read_limits.h"

namespace fuzzchecks {

inline void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// A normal or texture index outside its list.
inline bool outside(int index, size_t size)
{
    return index < 0 || static_cast<size_t>(index) >= size;
}

// memcmp, which must not see the null data of an empty list.
inline bool sameBytes(const void *a, const void *b, size_t n)
{
    return n == 0 || std::memcmp(a, b, n) == 0;
}

// A normal computed by the tolerant reading: finite, of unit length or (a face without area) zero.
inline void computedNormal(const VERT &n)
{
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    check(std::isfinite(length) && (length == 0 || std::fabs(length - 1) < 1e-5f));
}

// a and b hold the same meshes and faces. With relaxed set (a strict, b tolerant), a normal or
// texture index that a leaves outside its list may differ in b (the tolerant reading of a
// negative number), and the faces to which a gives no normals have normals computed in b, past
// the file's.
inline void sameModel(const OBJ *a, const OBJ *b, bool relaxed = false)
{
    check((a == nullptr) == (b == nullptr));
    if (!a)
        return;
    check(a->meshes.size() == b->meshes.size() && a->hasNormals == b->hasNormals &&
          a->hasMaterials == b->hasMaterials);
    for (size_t m = 0; m < a->meshes.size(); ++m) {
        const MESH &x = *a->meshes[m], &y = *b->meshes[m];
        check(x.name == y.name && x.vertices.size() == y.vertices.size() &&
              (relaxed ? x.normals.size() <= y.normals.size()
                       : x.normals.size() == y.normals.size()) &&
              x.texcoords.size() == y.texcoords.size() && x.faces.size() == y.faces.size());
        for (size_t k = x.normals.size(); k < y.normals.size(); ++k)
            computedNormal(y.normals[k]);
        check(sameBytes(x.vertices.data(), y.vertices.data(), x.vertices.size() * sizeof(VERT)) &&
              sameBytes(x.normals.data(), y.normals.data(), x.normals.size() * sizeof(VERT)) &&
              sameBytes(x.texcoords.data(), y.texcoords.data(),
                        x.texcoords.size() * sizeof(TEXCOORD)));
        for (size_t i = 0; i < x.faces.size(); ++i) {
            const FACE &f = x.faces[i], &g = y.faces[i];
            check(f.n == g.n && f.vertexIndex == g.vertexIndex && f.material == g.material &&
                  f.texcoordIndex.size() == g.texcoordIndex.size());
            if (relaxed && f.normalIndex.empty()) {
                check(g.normalIndex.size() == g.vertexIndex.size());
                for (int n : g.normalIndex)
                    check(n >= static_cast<int>(x.normals.size()) &&
                          n < static_cast<int>(y.normals.size()));
            } else {
                check(f.normalIndex.size() == g.normalIndex.size());
                for (size_t k = 0; k < f.normalIndex.size(); ++k)
                    check(f.normalIndex[k] == g.normalIndex[k] ||
                          (relaxed && outside(f.normalIndex[k], x.normals.size())));
            }
            for (size_t k = 0; k < f.texcoordIndex.size(); ++k)
                check(f.texcoordIndex[k] == g.texcoordIndex[k] ||
                      (relaxed && outside(f.texcoordIndex[k], x.texcoords.size())));
        }
    }
}

// Every coordinate a reading keeps is a finite number within OBJ_MAX_COORDINATE: nothing else
// may reach the drawing or the physics.
inline void coordinatesInRange(const OBJ *model, float limit)
{
    auto inRange = [limit](float c) { return std::fabs(c) <= limit; };
    for (const MESH *mesh : model->meshes) {
        for (const VERT &v : mesh->vertices)
            check(inRange(v.x) && inRange(v.y) && inRange(v.z));
        for (const VERT &n : mesh->normals)
            check(inRange(n.x) && inRange(n.y) && inRange(n.z));
        for (const TEXCOORD &t : mesh->texcoords)
            check(inRange(t.u) && inRange(t.v) && inRange(t.w));
    }
}

// What the reader accepts must be safe to cook: every face has its corners, every vertex index
// lies inside its mesh, every material exists or is -1.
inline void safeToCook(const OBJ *model, size_t materials)
{
    for (const MESH *mesh : model->meshes)
        for (const FACE &face : mesh->faces) {
            check(face.n >= 1 && face.n == static_cast<int>(face.vertexIndex.size()));
            for (int v : face.vertexIndex)
                check(!outside(v, mesh->vertices.size()));
            check(face.material >= -1 && face.material < static_cast<int>(materials));
        }
}

// A model read under limits holds no more than they allow.
inline void withinLimits(const OBJ *model, const ReadLimits &limits)
{
    size_t vertices = 0, faces = 0, corners = 0;
    for (const MESH *mesh : model->meshes) {
        vertices += mesh->vertices.size();
        faces += mesh->faces.size();
        for (const FACE &face : mesh->faces)
            corners += static_cast<size_t>(face.n);
    }
    check(model->meshes.size() <= limits.maxMeshes && vertices <= limits.maxVertices &&
          faces <= limits.maxFaces && corners <= limits.maxCorners);
}

} // namespace fuzzchecks

// The direct way of computing corner normals: for each corner, a pass over all the faces around
// its vertex, summed in the order of the faces.
#include "tests/model/normals_reference.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Normal {
    double x = 0, y = 0, z = 0;
};

double dot(const Normal &a, const Normal &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Unit length; false (a left unchanged) when a has no length or is not finite.
bool unit(Normal &a)
{
    const double length = std::sqrt(dot(a, a));
    if (!(length > 0) || !std::isfinite(length))
        return false;
    a.x /= length;
    a.y /= length;
    a.z /= length;
    return true;
}

// The corners a face really has: n, unless its vertex list is shorter.
size_t cornerCount(const FACE &face)
{
    return std::min(static_cast<size_t>(face.n < 0 ? 0 : face.n), face.vertexIndex.size());
}

// The unit normal of a polygon by Newell's method: every corner counts, so a bent or concave
// polygon gets its mean plane's normal, and counter-clockwise corners face the viewer as with
// NormalFace. False for fewer than three corners, no area or a vertex outside the mesh. In
// double precision: the products of float coordinates cannot overflow.

bool polygonNormal(const MESH &mesh, const FACE &face, Normal &out)
{
    const size_t corners = cornerCount(face);
    if (corners < 3)
        return false;
    for (size_t j = 0; j < corners; ++j) {
        const int v = face.vertexIndex[j];
        if (v < 0 || static_cast<size_t>(v) >= mesh.vertices.size())
            return false;
    }
    Normal n;
    for (size_t j = 0; j < corners; ++j) {
        const VERT &a = mesh.vertices[face.vertexIndex[j]];
        const VERT &b = mesh.vertices[face.vertexIndex[(j + 1) % corners]];
        n.x += (double(a.y) - b.y) * (double(a.z) + b.z);
        n.y += (double(a.z) - b.z) * (double(a.x) + b.x);
        n.z += (double(a.x) - b.x) * (double(a.y) + b.y);
    }
    out = n;
    return unit(out);
}

} // namespace

size_t computeNormalsByPairs(MESH *mesh, float maxAngle)
{
    if (!mesh)
        return 0;
    const size_t vertexCount = mesh->vertices.size();
    const size_t faceCount = mesh->faces.size();
    enum Kind : char { hasOwn, flat, zero };
    std::vector<char> kind(faceCount, hasOwn);
    std::vector<Normal> faceNormal(faceCount);
    size_t given = 0;
    // The faces around each vertex, packed: those of vertex v at around[start[v]..start[v + 1]).
    std::vector<size_t> start(vertexCount + 1, 0);
    for (size_t f = 0; f < faceCount; ++f) {
        const FACE &face = mesh->faces[f];
        if (!face.normalIndex.empty())
            continue;
        ++given;
        kind[f] = polygonNormal(*mesh, face, faceNormal[f]) ? flat : zero;
        if (kind[f] == flat)
            for (size_t j = 0; j < cornerCount(face); ++j)
                ++start[face.vertexIndex[j] + 1];
    }
    if (given == 0)
        return 0;
    for (size_t v = 0; v < vertexCount; ++v)
        start[v + 1] += start[v];
    std::vector<size_t> around(start[vertexCount]);
    {
        std::vector<size_t> next(start.begin(), start.end() - 1);
        for (size_t f = 0; f < faceCount; ++f)
            if (kind[f] == flat)
                for (size_t j = 0; j < cornerCount(mesh->faces[f]); ++j)
                    around[next[mesh->faces[f].vertexIndex[j]]++] = f;
    }

    // Equal normals of one vertex are stored once: a chain of the normals stored for it. At most
    // one per corner and one zero normal: reserved, so that the list is never copied as it grows.
    const size_t first = mesh->normals.size();
    mesh->normals.reserve(first + start[vertexCount] + 1);
    std::vector<long long> lastOf(vertexCount, -1), previous;
    long long zeroIndex = -1;
    auto store = [&](int v, const VERT &n) {
        for (long long k = lastOf[v]; k >= 0; k = previous[k - first]) {
            const VERT &s = mesh->normals[k];
            if (s.x == n.x && s.y == n.y && s.z == n.z)
                return static_cast<int>(k);
        }
        mesh->normals.push_back(n);
        previous.push_back(lastOf[v]);
        lastOf[v] = static_cast<long long>(mesh->normals.size() - 1);
        return static_cast<int>(lastOf[v]);
    };

    const double cosLimit = std::cos(double(maxAngle) * 3.14159265358979323846 / 180);
    for (size_t f = 0; f < faceCount; ++f) {
        if (kind[f] == hasOwn)
            continue;
        FACE &face = mesh->faces[f];
        if (kind[f] == zero) {
            if (zeroIndex < 0) {
                mesh->normals.push_back(VERT());
                previous.push_back(-1);
                zeroIndex = static_cast<long long>(mesh->normals.size() - 1);
            }
            face.normalIndex.assign(face.vertexIndex.size(), static_cast<int>(zeroIndex));
            continue;
        }
        const Normal &own = faceNormal[f];
        face.normalIndex.assign(cornerCount(face), 0);
        for (size_t j = 0; j < cornerCount(face); ++j) {
            const int v = face.vertexIndex[j];
            // Summed in the same order for every face around v: faces that see the same
            // neighbours get the very same normal, stored once.
            Normal sum;
            for (size_t k = start[v]; k < start[v + 1]; ++k) {
                const size_t g = around[k];
                if (g == f || dot(own, faceNormal[g]) > cosLimit) {
                    sum.x += faceNormal[g].x;
                    sum.y += faceNormal[g].y;
                    sum.z += faceNormal[g].z;
                }
            }
            // Wide angles may let opposite faces cancel out: the face's own normal then.
            if (!unit(sum))
                sum = own;
            VERT n;
            n.x = static_cast<float>(sum.x);
            n.y = static_cast<float>(sum.y);
            n.z = static_cast<float>(sum.z);
            face.normalIndex[j] = store(v, n);
        }
    }
    return given;
}

#include "model/draw_batches.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace {

bool valid(int index, std::size_t size)
{
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

int cornerIndex(const std::vector<int> &indices, int j)
{
    return j < static_cast<int>(indices.size()) ? indices[j] : -1;
}

// One corner as face-by-face drawing sends it: the position, and the normal and texture
// coordinate then current (-1: none from this mesh).
struct Corner {
    int vertex, normal, texcoord;
    bool operator==(const Corner &o) const
    {
        return vertex == o.vertex && normal == o.normal && texcoord == o.texcoord;
    }
};

struct CornerHash {
    std::size_t operator()(const Corner &c) const
    {
        std::uint64_t h = std::uint32_t(c.vertex);
        h = h * 0x9E3779B97F4A7C15ull ^ std::uint32_t(c.normal);
        h = h * 0x9E3779B97F4A7C15ull ^ std::uint32_t(c.texcoord);
        return std::size_t(h ^ (h >> 29));
    }
};

// The corners of each face that face-by-face drawing sends, resolved once for triangles and
// outlines alike.
struct ResolvedFaces {
    std::vector<unsigned> corners;    // corner indices, face after face
    std::vector<std::size_t> starts;  // where each face's corners begin; one more at the end
    std::vector<bool> texcoordsComplete; // per face
    std::vector<int> lastTexcoord;       // per face: its last corner's texture coordinate, or -1
};

bool sameMesh(const MeshArrays &a, const MESH &mesh, bool cornerNormals)
{
    return a.vertexData == mesh.vertices.data() && a.vertexCount == mesh.vertices.size() &&
           a.normalData == mesh.normals.data() && a.normalCount == mesh.normals.size() &&
           a.texcoordData == mesh.texcoords.data() && a.texcoordCount == mesh.texcoords.size() &&
           a.faceData == mesh.faces.data() && a.faceCount == mesh.faces.size() &&
           a.cornerNormals == cornerNormals;
}

// Resolves every corner as face-by-face drawing would send it: corners naming no position are
// left out, a corner without a normal keeps the one before it, a face without normals in flat
// drawing keeps the previous face's.
ResolvedFaces resolveCorners(const MESH &mesh, bool cornerNormals, MeshArrays &arrays)
{
    ResolvedFaces resolved;
    std::unordered_map<Corner, unsigned, CornerHash> numbers;
    numbers.reserve(mesh.vertices.size() + mesh.vertices.size() / 2);
    const bool hasTexcoords = !mesh.texcoords.empty();
    int currentNormal = -1;
    bool anyNormal = false, needsEarlierNormal = false;
    resolved.starts.reserve(mesh.faces.size() + 1);
    for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
        const FACE &face = mesh.faces[i];
        resolved.starts.push_back(resolved.corners.size());
        if (!cornerNormals && !mesh.normals.empty()) {
            currentNormal = static_cast<int>(std::min(i, mesh.normals.size() - 1));
            anyNormal = true;
        }
        bool complete = true;
        int lastTexcoord = -1;
        const int count = std::min(face.n, static_cast<int>(face.vertexIndex.size()));
        for (int j = 0; j < count; ++j) {
            const int v = face.vertexIndex[j];
            if (!valid(v, mesh.vertices.size()))
                continue;
            if (cornerNormals) {
                const int n = cornerIndex(face.normalIndex, j);
                if (valid(n, mesh.normals.size())) {
                    currentNormal = n;
                    anyNormal = true;
                }
            }
            if (currentNormal == -1)
                needsEarlierNormal = true;
            int t = -1;
            if (hasTexcoords) {
                t = cornerIndex(face.texcoordIndex, j);
                if (!valid(t, mesh.texcoords.size())) {
                    t = -1;
                    complete = false;
                } else {
                    lastTexcoord = t;
                }
            }
            const Corner corner = {v, currentNormal, t};
            auto found = numbers.emplace(corner, static_cast<unsigned>(numbers.size()));
            if (found.second) {
                const VERT &p = mesh.vertices[v];
                arrays.positions.insert(arrays.positions.end(), {p.x, p.y, p.z});
                const VERT n = currentNormal >= 0 ? mesh.normals[currentNormal] : VERT();
                arrays.normals.insert(arrays.normals.end(), {n.x, n.y, n.z});
                const TEXCOORD c = t >= 0 ? mesh.texcoords[t] : TEXCOORD{0, 0, 0};
                arrays.texcoords.insert(arrays.texcoords.end(), {c.u, c.v});
            }
            resolved.corners.push_back(found.first->second);
        }
        resolved.texcoordsComplete.push_back(complete);
        resolved.lastTexcoord.push_back(lastTexcoord);
    }
    resolved.starts.push_back(resolved.corners.size());
    // Corners lit by a normal from before this mesh's first one cannot share an array with the
    // rest; with no normal at all, the current normal lights every corner.
    arrays.drawable = !(anyNormal && needsEarlierNormal);
    arrays.hasNormals = anyNormal;
    arrays.hasTexcoords = hasTexcoords;
    arrays.finalNormal = currentNormal;
    return resolved;
}

// Splits the faces into runs of one material and fills each run's indices from its faces.
template <typename EmitFace>
void makeRuns(const MESH &mesh, const ResolvedFaces &resolved, std::vector<unsigned> &indices,
              std::vector<MeshRun> &runs, EmitFace emitFace)
{
    for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
        const int material = mesh.faces[i].material;
        if (runs.empty() || runs.back().material != material) {
            MeshRun run;
            run.material = material;
            run.first = indices.size();
            runs.push_back(run);
        }
        MeshRun &run = runs.back();
        run.texcoordsComplete = run.texcoordsComplete && resolved.texcoordsComplete[i];
        if (resolved.lastTexcoord[i] != -1)
            run.lastTexcoord = resolved.lastTexcoord[i];
        emitFace(&resolved.corners[resolved.starts[i]], resolved.starts[i + 1] - resolved.starts[i]);
        run.count = indices.size() - run.first;
    }
}

void makeTriangles(const MESH &mesh, const ResolvedFaces &resolved, MeshArrays &arrays)
{
    std::vector<unsigned> &out = arrays.triangles;
    makeRuns(mesh, resolved, out, arrays.triangleRuns, [&out](const unsigned *c, std::size_t k) {
        // A polygon is the fan around its first corner, each triangle's corners in the order in
        // which Mesa splits a polygon itself (its first corner last), so that every pixel comes
        // out as drawing the polygon would make it. Under three corners, nothing.
        for (std::size_t j = 1; j + 1 < k; ++j)
            out.insert(out.end(), {c[j], c[j + 1], c[0]});
    });
}

void makeSegments(const MESH &mesh, const ResolvedFaces &resolved, MeshArrays &arrays)
{
    std::vector<unsigned> &out = arrays.segments;
    makeRuns(mesh, resolved, out, arrays.segmentRuns, [&out](const unsigned *c, std::size_t k) {
        // A closed outline: with two corners, there and back.
        if (k < 2)
            return;
        for (std::size_t j = 0; j < k; ++j)
            out.insert(out.end(), {c[j], c[(j + 1) % k]});
    });
}

} // namespace

const MeshArrays &meshArrays(MESH *mesh, bool cornerNormals, bool outlines)
{
    std::shared_ptr<MeshArrays> &kept = mesh->drawArrays;
    if (!kept || !sameMesh(*kept, *mesh, cornerNormals)) {
        kept = std::make_shared<MeshArrays>();
        MeshArrays &a = *kept;
        a.vertexData = mesh->vertices.data();
        a.vertexCount = mesh->vertices.size();
        a.normalData = mesh->normals.data();
        a.normalCount = mesh->normals.size();
        a.texcoordData = mesh->texcoords.data();
        a.texcoordCount = mesh->texcoords.size();
        a.faceData = mesh->faces.data();
        a.faceCount = mesh->faces.size();
        a.cornerNormals = cornerNormals;
        const ResolvedFaces resolved = resolveCorners(*mesh, cornerNormals, a);
        makeTriangles(*mesh, resolved, a);
        if (outlines) {
            makeSegments(*mesh, resolved, a);
            a.segmentsMade = true;
        }
    } else if (outlines && !kept->segmentsMade) {
        // The corners are known already; only the outline's indices are new.
        MeshArrays &a = *kept;
        MeshArrays scratch;
        const ResolvedFaces resolved = resolveCorners(*mesh, cornerNormals, scratch);
        makeSegments(*mesh, resolved, a);
        a.segmentsMade = true;
    }
    return *kept;
}

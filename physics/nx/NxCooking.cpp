// Cooking: checks a descriptor, computes the hull of a convex point cloud with Bullet's hull
// computer, and writes the result in the layer's cooked byte format.
#include "physics/nx/NxCooking.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <LinearMath/btConvexHullComputer.h>

#include "physics/nx/NxMeshes.h"

namespace {

int gCookingOpen = 0; ///< NxInitCooking calls not yet closed

bool refuseCook(const char *function, const std::string &why)
{
    std::fprintf(stderr, "%s: %s\n", function, why.c_str());
    return false;
}

// The hull of packed points as closed outward triangles. Vertices are copied from the input
// (Bullet's own are rounded through its integer grid), faces are fanned into triangles.
nx::MeshGeometry hullOf(const std::vector<float> &points, std::string &problem)
{
    nx::MeshGeometry hull;
    btConvexHullComputer computer;
    computer.compute(points.data(), 3 * sizeof(float), int(points.size() / 3), 0, 0);
    int vertexCount = computer.vertices.size();
    if (vertexCount == 1) {
        problem = "all points coincide";
        return hull;
    }
    // A flat set comes back as a two-sided polygon: two faces, the same vertices.
    if (vertexCount < 4 || computer.faces.size() < 4) {
        problem = vertexCount == 2 ? "the points lie on one line" : "the points lie in one plane";
        return hull;
    }
    for (int i = 0; i < vertexCount; ++i) {
        const float *p = &points[3 * size_t(computer.original_vertex_index[i])];
        hull.points.insert(hull.points.end(), p, p + 3);
    }
    std::vector<NxU32> polygon;
    for (int f = 0; f < computer.faces.size(); ++f) {
        polygon.clear();
        const btConvexHullComputer::Edge *first = &computer.edges[computer.faces[f]];
        const btConvexHullComputer::Edge *edge = first;
        do {
            polygon.push_back(NxU32(edge->getSourceVertex()));
            edge = edge->getNextEdgeOfFace();
        } while (edge != first);
        // Face edges run counter-clockwise seen from outside, and so does each fan triangle.
        for (size_t k = 1; k + 1 < polygon.size(); ++k)
            hull.triangles.insert(hull.triangles.end(), {polygon[0], polygon[k], polygon[k + 1]});
    }
    return hull;
}

// The most spread-out MAX_CONVEX_VERTICES of the hull's vertices: each pick is the vertex
// farthest from those already picked, starting from an extreme one.
std::vector<float> spreadSample(const std::vector<float> &points)
{
    size_t count = points.size() / 3;
    auto distanceSquared = [&](size_t a, size_t b) {
        double dx = points[3 * a] - points[3 * b], dy = points[3 * a + 1] - points[3 * b + 1],
               dz = points[3 * a + 2] - points[3 * b + 2];
        return dx * dx + dy * dy + dz * dz;
    };
    size_t pick = 0;
    for (size_t i = 1; i < count; ++i)
        if (points[3 * i] < points[3 * pick])
            pick = i;
    std::vector<double> nearest(count, HUGE_VAL);
    std::vector<float> sample;
    for (NxU32 n = 0; n < nx::MAX_CONVEX_VERTICES; ++n) {
        sample.insert(sample.end(), &points[3 * pick], &points[3 * pick] + 3);
        size_t next = pick;
        double farthest = -1;
        for (size_t i = 0; i < count; ++i) {
            nearest[i] = std::min(nearest[i], distanceSquared(i, pick));
            if (nearest[i] > farthest) {
                farthest = nearest[i];
                next = i;
            }
        }
        pick = next;
    }
    return sample;
}

// Drops the points no triangle uses and renumbers the rest in their order.
void dropUnusedPoints(nx::MeshGeometry &g)
{
    std::vector<NxU32> renumber(g.vertexCount(), ~NxU32(0));
    std::vector<float> kept;
    for (NxU32 &i : g.triangles) {
        if (renumber[i] == ~NxU32(0)) {
            renumber[i] = NxU32(kept.size() / 3);
            kept.insert(kept.end(), &g.points[3 * size_t(i)], &g.points[3 * size_t(i)] + 3);
        }
        i = renumber[i];
    }
    g.points = std::move(kept);
}

} // namespace

bool NxInitCooking(NxUserAllocator *, NxUserOutputStream *)
{
    ++gCookingOpen;
    return true;
}

void NxCloseCooking()
{
    if (gCookingOpen > 0)
        --gCookingOpen;
}

bool NxCookConvexMesh(const NxConvexMeshDesc &desc, NxStream &stream)
{
    const char *function = "NxCookConvexMesh";
    if (gCookingOpen == 0)
        return refuseCook(function, "cooking is not open (call NxInitCooking first)");
    std::string problem = nx::convexDescProblem(desc);
    if (!problem.empty())
        return refuseCook(function, problem);

    nx::MeshGeometry mesh = nx::packConvexDesc(desc);
    if (desc.flags & NX_CF_COMPUTE_CONVEX) {
        mesh = hullOf(mesh.points, problem);
        if (problem.empty() && mesh.vertexCount() > nx::MAX_CONVEX_VERTICES)
            mesh = hullOf(spreadSample(mesh.points), problem);
        if (!problem.empty())
            return refuseCook(function, problem);
    } else {
        dropUnusedPoints(mesh);
    }
    problem = nx::convexGeometryProblem(mesh);
    if (!problem.empty())
        return refuseCook(function, problem);
    nx::writeConvexMesh(mesh, stream);
    return true;
}

bool NxCookTriangleMesh(const NxTriangleMeshDesc &desc, NxStream &stream)
{
    const char *function = "NxCookTriangleMesh";
    if (gCookingOpen == 0)
        return refuseCook(function, "cooking is not open (call NxInitCooking first)");
    std::string problem = nx::triangleMeshDescProblem(desc);
    if (!problem.empty())
        return refuseCook(function, problem);
    nx::writeTriangleMesh(nx::packTriangleMeshDesc(desc), stream);
    return true;
}

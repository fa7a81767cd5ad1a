// Time to cook and to create a 255-point hull and a 100,000-triangle mesh, and to cook a
// 100,000-point scan to its reduced hull. Only the hull's cook has a reference that does the same
// job, Bullet's hull computer on the same points: its ratio is printed; the others are times
// alone. Every case runs once a round, in turn (cook, Bullet's hull, create, ...), and each figure
// is the median of the rounds. Last lines: the reduced hull's time and the share of the whole
// hull's volume that its 255 kept vertices hold.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <LinearMath/btConvexHullComputer.h>

#include "mesh/stream.h"
#include "physics/nx/NxMeshes.h"
#include "physics/nx/NxPhysics.h"

namespace {

// 255 points on a unit sphere: every one is a hull vertex, the worst case for the cook.
std::vector<float> spherePoints()
{
    std::mt19937 random(1);
    std::normal_distribution<float> normal;
    std::vector<float> points;
    for (int i = 0; i < 255; ++i) {
        float x = normal(random), y = normal(random), z = normal(random);
        float r = std::sqrt(x * x + y * y + z * z);
        points.insert(points.end(), {x / r, y / r, z / r});
    }
    return points;
}

// A 224 x 224 height grid: 50,625 points, 100,352 triangles.
struct Terrain {
    std::vector<float> points;
    std::vector<NxU32> triangles;
    Terrain()
    {
        const NxU32 cells = 224, side = cells + 1;
        for (NxU32 z = 0; z < side; ++z)
            for (NxU32 x = 0; x < side; ++x)
                points.insert(points.end(), {float(x), std::sin(x * 0.1f) * std::cos(z * 0.1f),
                                             float(z)});
        for (NxU32 z = 0; z < cells; ++z)
            for (NxU32 x = 0; x < cells; ++x) {
                NxU32 a = z * side + x;
                triangles.insert(triangles.end(), {a, a + side, a + 1, a + 1, a + side, a + side + 1});
            }
    }
};

// A scanned roundish object: 100,000 points on an ellipsoid of radii 1, 0.8 and 0.6 with
// bumps, each pushed in or out along its ray by up to 1% of the radius as scanner noise.
const std::vector<float> &scanPoints()
{
    static const std::vector<float> points = [] {
        std::mt19937 random(5);
        std::normal_distribution<float> normal;
        std::uniform_real_distribution<float> noise(-0.01f, 0.01f);
        std::vector<float> scan;
        for (int i = 0; i < 100000; ++i) {
            float x = normal(random), y = normal(random), z = normal(random);
            float r = std::sqrt(x * x + y * y + z * z);
            x /= r, y /= r, z /= r;
            float bump = 1 + 0.05f * std::sin(5 * x) * std::cos(4 * y) + noise(random);
            scan.insert(scan.end(), {x * bump, 0.8f * y * bump, 0.6f * z * bump});
        }
        return scan;
    }();
    return points;
}

const std::vector<float> &hullPoints()
{
    static const std::vector<float> points = spherePoints();
    return points;
}

const Terrain &terrain()
{
    static const Terrain t;
    return t;
}

NxConvexMeshDesc hullDesc()
{
    NxConvexMeshDesc desc;
    desc.numVertices = NxU32(hullPoints().size() / 3);
    desc.pointStrideBytes = 12;
    desc.points = hullPoints().data();
    desc.flags = NX_CF_COMPUTE_CONVEX;
    return desc;
}

NxTriangleMeshDesc terrainDesc()
{
    NxTriangleMeshDesc desc;
    desc.numVertices = NxU32(terrain().points.size() / 3);
    desc.pointStrideBytes = 12;
    desc.points = terrain().points.data();
    desc.numTriangles = NxU32(terrain().triangles.size() / 3);
    desc.triangleStrideBytes = 12;
    desc.triangles = terrain().triangles.data();
    return desc;
}

NxConvexMeshDesc scanDesc()
{
    NxConvexMeshDesc desc;
    desc.numVertices = NxU32(scanPoints().size() / 3);
    desc.pointStrideBytes = 12;
    desc.points = scanPoints().data();
    desc.flags = NX_CF_COMPUTE_CONVEX;
    return desc;
}

// The reduced hull's volume over the whole hull's. The whole hull comes from Bullet's hull
// computer, faces over the scan's own points: a reference independent of the cooker.
double reducedVolumeRatio()
{
    const std::vector<float> &scan = scanPoints();
    btConvexHullComputer whole;
    whole.compute(scan.data(), 12, int(scan.size() / 3), 0, 0);
    nx::MeshGeometry full;
    for (int i = 0; i < whole.vertices.size(); ++i) {
        const float *p = &scan[3 * size_t(whole.original_vertex_index[i])];
        full.points.insert(full.points.end(), p, p + 3);
    }
    for (int f = 0; f < whole.faces.size(); ++f) {
        const btConvexHullComputer::Edge *first = &whole.edges[whole.faces[f]];
        const btConvexHullComputer::Edge *edge = first->getNextEdgeOfFace();
        for (; edge->getNextEdgeOfFace() != first; edge = edge->getNextEdgeOfFace())
            full.triangles.insert(full.triangles.end(),
                                  {NxU32(first->getSourceVertex()), NxU32(edge->getSourceVertex()),
                                   NxU32(edge->getTargetVertex())});
    }
    NxInitCooking();
    MemoryWriteBuffer buffer;
    bool cooked = NxCookConvexMesh(scanDesc(), buffer);
    NxCloseCooking();
    if (!cooked)
        return 0;
    std::unique_ptr<nx::ConvexMesh> reduced =
        nx::readConvexMesh(MemoryReadBuffer(buffer.data, buffer.size));
    return reduced ? nx::enclosedVolume(reduced->geometry()) / nx::enclosedVolume(full) : 0;
}

// One call of each case; false when it fails.
bool cookHull(MemoryWriteBuffer &buffer)
{
    buffer.clear();
    NxInitCooking();
    const bool ok = NxCookConvexMesh(hullDesc(), buffer);
    NxCloseCooking();
    return ok;
}

bool bulletHullAlone()
{
    btConvexHullComputer hull;
    hull.compute(hullPoints().data(), 12, int(hullPoints().size() / 3), 0, 0);
    return hull.faces.size() > 0;
}

bool cookTerrain(MemoryWriteBuffer &buffer)
{
    buffer.clear();
    NxInitCooking();
    const bool ok = NxCookTriangleMesh(terrainDesc(), buffer);
    NxCloseCooking();
    return ok;
}

bool cookReducedHull(MemoryWriteBuffer &buffer)
{
    buffer.clear();
    NxInitCooking();
    const bool ok = NxCookConvexMesh(scanDesc(), buffer);
    NxCloseCooking();
    return ok;
}

MemoryWriteBuffer &cooked(bool hull)
{
    static MemoryWriteBuffer hullBytes, terrainBytes;
    MemoryWriteBuffer &bytes = hull ? hullBytes : terrainBytes;
    if (bytes.size == 0 && !(hull ? cookHull(bytes) : cookTerrain(bytes)))
        std::abort();
    return bytes;
}

bool createHull(NxPhysicsSDK *sdk)
{
    const MemoryWriteBuffer &bytes = cooked(true);
    NxConvexMesh *mesh = sdk->createConvexMesh(MemoryReadBuffer(bytes.data, bytes.size));
    if (mesh)
        sdk->releaseConvexMesh(*mesh);
    return mesh != nullptr;
}

bool createTerrain(NxPhysicsSDK *sdk)
{
    const MemoryWriteBuffer &bytes = cooked(false);
    NxTriangleMesh *mesh = sdk->createTriangleMesh(MemoryReadBuffer(bytes.data, bytes.size));
    if (mesh)
        sdk->releaseTriangleMesh(*mesh);
    return mesh != nullptr;
}

double processSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A case: what it measures, and the work of one call.
struct Case {
    Case(const char *what, std::function<bool()> call) : what(what), call(std::move(call)) {}

    const char *what;
    std::function<bool()> call;
    int calls = 1;                 ///< per round, so that a round takes about kRoundSeconds
    std::vector<double> cpu, wall; ///< microseconds per call, one entry per round

    // Runs the calls of one round; false when a call failed.
    bool round()
    {
        const double c0 = processSeconds(), w0 = wallSeconds();
        for (int i = 0; i < calls; ++i)
            if (!call())
                return false;
        cpu.push_back((processSeconds() - c0) * 1e6 / calls);
        wall.push_back((wallSeconds() - w0) * 1e6 / calls);
        return true;
    }
};

const int kRounds = 9;
const double kRoundSeconds = 0.05; ///< per case and round

} // namespace

int main()
{
    NxPhysicsSDK *sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
    MemoryWriteBuffer buffer;
    std::vector<Case> cases = {
        {"cook 255-point hull", [&] { return cookHull(buffer); }},
        {"Bullet's hull computer alone", [] { return bulletHullAlone(); }},
        {"create 255-point hull", [&] { return createHull(sdk); }},
        {"cook 100,352-triangle mesh", [&] { return cookTerrain(buffer); }},
        {"create 100,352-triangle mesh", [&] { return createTerrain(sdk); }},
        {"reduced hull of a 100,000-point scan", [&] { return cookReducedHull(buffer); }},
    };
    // As many calls a round as fill kRoundSeconds, judged from one call after a warm-up call.
    for (Case &c : cases) {
        if (!c.call() || !c.round()) {
            std::fprintf(stderr, "%s failed\n", c.what);
            return 1;
        }
        c.calls = std::max(1, int(kRoundSeconds * 1e6 / std::max(1.0, c.wall.back())));
        c.cpu.clear();
        c.wall.clear();
    }
    for (int r = 0; r < kRounds; ++r)
        for (Case &c : cases)
            if (!c.round()) {
                std::fprintf(stderr, "%s failed\n", c.what);
                return 1;
            }
    NxReleasePhysicsSDK(sdk);

    std::printf("%-38s %12s %12s   (medians of %d rounds, the cases in turn)\n", "", "process time",
                "wall time", kRounds);
    for (const Case &c : cases)
        std::printf("%-38s %9.1f us %9.1f us\n", c.what, median(c.cpu), median(c.wall));
    std::printf("cook 255-point hull / Bullet's hull computer alone, process time: ratio %.2f\n",
                median(cases[0].cpu) / median(cases[1].cpu));
    std::printf("reduced hull ms %.1f\n", median(cases[5].wall) / 1e3);
    std::printf("reduced hull volume ratio %.4f\n", reducedVolumeRatio());
    return 0;
}

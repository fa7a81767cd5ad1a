// Time to cook and to create a 255-point hull and a 100,000-triangle mesh, each printed beside a
// reference measured in the same run: Bullet's hull computer alone for the hull, a plain copy of
// the same bytes for everything else. Last, a 100,000-point scan cooked to its reduced hull: the
// time, and the share of the whole hull's volume that the 255 kept vertices hold.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <LinearMath/btConvexHullComputer.h>
#include <benchmark/benchmark.h>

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

void cookHull(benchmark::State &state)
{
    NxInitCooking();
    NxConvexMeshDesc desc = hullDesc();
    MemoryWriteBuffer buffer;
    for (auto _ : state) {
        buffer.clear();
        if (!NxCookConvexMesh(desc, buffer))
            state.SkipWithError("cooking failed");
        benchmark::DoNotOptimize(buffer.data);
    }
    NxCloseCooking();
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

void cookReducedHull(benchmark::State &state)
{
    NxInitCooking();
    NxConvexMeshDesc desc = scanDesc();
    MemoryWriteBuffer buffer;
    for (auto _ : state) {
        buffer.clear();
        if (!NxCookConvexMesh(desc, buffer))
            state.SkipWithError("cooking failed");
        benchmark::DoNotOptimize(buffer.data);
    }
    NxCloseCooking();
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

void bulletHullAlone(benchmark::State &state)
{
    for (auto _ : state) {
        btConvexHullComputer hull;
        hull.compute(hullPoints().data(), 12, int(hullPoints().size() / 3), 0, 0);
        benchmark::DoNotOptimize(hull.faces.size());
    }
}

void cookTerrain(benchmark::State &state)
{
    NxInitCooking();
    NxTriangleMeshDesc desc = terrainDesc();
    MemoryWriteBuffer buffer;
    for (auto _ : state) {
        buffer.clear();
        if (!NxCookTriangleMesh(desc, buffer))
            state.SkipWithError("cooking failed");
        benchmark::DoNotOptimize(buffer.data);
    }
    NxCloseCooking();
}

// The least any cook must do: carry the input arrays into a buffer.
void copyTerrain(benchmark::State &state)
{
    MemoryWriteBuffer buffer;
    for (auto _ : state) {
        buffer.clear();
        buffer.storeBuffer(terrain().points.data(), NxU32(terrain().points.size() * 4));
        buffer.storeBuffer(terrain().triangles.data(), NxU32(terrain().triangles.size() * 4));
        benchmark::DoNotOptimize(buffer.data);
    }
}

MemoryWriteBuffer &cooked(bool hull)
{
    static MemoryWriteBuffer hullBytes, terrainBytes;
    MemoryWriteBuffer &bytes = hull ? hullBytes : terrainBytes;
    if (bytes.size == 0) {
        NxInitCooking();
        bool ok = hull ? NxCookConvexMesh(hullDesc(), bytes) : NxCookTriangleMesh(terrainDesc(), bytes);
        NxCloseCooking();
        if (!ok)
            std::abort();
    }
    return bytes;
}

void createHull(benchmark::State &state)
{
    NxPhysicsSDK *sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
    const MemoryWriteBuffer &bytes = cooked(true);
    for (auto _ : state) {
        MemoryReadBuffer reader(bytes.data, bytes.size);
        NxConvexMesh *mesh = sdk->createConvexMesh(reader);
        if (!mesh)
            state.SkipWithError("creation failed");
        else
            sdk->releaseConvexMesh(*mesh);
    }
    NxReleasePhysicsSDK(sdk);
}

void createTerrain(benchmark::State &state)
{
    NxPhysicsSDK *sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
    const MemoryWriteBuffer &bytes = cooked(false);
    for (auto _ : state) {
        MemoryReadBuffer reader(bytes.data, bytes.size);
        NxTriangleMesh *mesh = sdk->createTriangleMesh(reader);
        if (!mesh)
            state.SkipWithError("creation failed");
        else
            sdk->releaseTriangleMesh(*mesh);
    }
    NxReleasePhysicsSDK(sdk);
}

// The least any creation must do: copy the cooked bytes out of the stream.
void copyCooked(benchmark::State &state)
{
    const MemoryWriteBuffer &bytes = cooked(state.range(0) == 1);
    std::vector<NxU8> copy(bytes.size);
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data, bytes.size);
        benchmark::DoNotOptimize(copy.data());
    }
}

BENCHMARK(cookHull)->Unit(benchmark::kMicrosecond);
BENCHMARK(bulletHullAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(createHull)->Unit(benchmark::kMicrosecond);
BENCHMARK(copyCooked)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(cookTerrain)->Unit(benchmark::kMicrosecond);
BENCHMARK(copyTerrain)->Unit(benchmark::kMicrosecond);
BENCHMARK(createTerrain)->Unit(benchmark::kMicrosecond);
BENCHMARK(copyCooked)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(cookReducedHull)->Unit(benchmark::kMillisecond);

// Keeps each run's time so that the figures can be set beside their references at the end.
class Recorder : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> microseconds;
    double reducedHullMilliseconds = -1; ///< wall time of one cook of the scan
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            microseconds[run.benchmark_name()] = run.GetAdjustedCPUTime();
            if (run.benchmark_name() == "cookReducedHull")
                reducedHullMilliseconds = run.GetAdjustedRealTime();
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    const struct {
        const char *what, *figure, *reference, *referenceName;
    } lines[] = {
        {"cook 255-point hull", "cookHull", "bulletHullAlone", "Bullet hull alone"},
        {"create 255-point hull", "createHull", "copyCooked/1", "copy of its bytes"},
        {"cook 100,352-triangle mesh", "cookTerrain", "copyTerrain", "copy of its arrays"},
        {"create 100,352-triangle mesh", "createTerrain", "copyCooked/0", "copy of its bytes"},
    };
    std::printf("\n");
    for (const auto &line : lines) {
        auto figure = recorder.microseconds.find(line.figure);
        auto reference = recorder.microseconds.find(line.reference);
        if (figure == recorder.microseconds.end() || reference == recorder.microseconds.end())
            continue;
        std::printf("%-30s %10.1f us CPU   reference (%s) %10.1f us   ratio %.1f\n", line.what,
                    figure->second, line.referenceName, reference->second,
                    figure->second / reference->second);
    }
    if (recorder.reducedHullMilliseconds >= 0) {
        std::printf("reduced hull ms %.1f\n", recorder.reducedHullMilliseconds);
        std::printf("reduced hull volume ratio %.4f\n", reducedVolumeRatio());
    }
    return 0;
}

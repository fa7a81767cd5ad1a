// Convex cooking over many generated clouds (boxes, ramps, spheres, slivers, noisy clouds with
// duplicates, at scales from 1e-3 to 1e6 units, turned at random) and over a real exported model:
// whatever spans a volume cooks, reads back through the SDK, and is the cloud's hull.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <LinearMath/btConvexHullComputer.h>
#include <gtest/gtest.h>

#include "mesh/stream.h"
#include "physics/nx/NxCooking.h"
#include "physics/nx/NxPhysics.h"

namespace {

// The cooker's tolerance: points this close to the hull (share of the largest extent) count as
// on it.
const double TOLERANCE = 1e-5;

struct Vec {
    double x, y, z;
};
Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec at(const float *points, size_t i) { return {points[3 * i], points[3 * i + 1], points[3 * i + 2]}; }

double largestExtent(const std::vector<float> &points)
{
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (size_t i = 0; i < points.size(); ++i) {
        lo[i % 3] = std::min(lo[i % 3], double(points[i]));
        hi[i % 3] = std::max(hi[i % 3], double(points[i]));
    }
    return std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
}

// Volume inside closed outward triangles (cubic units), from the first vertex.
double volumeOf(const float *points, const NxU32 *triangles, size_t triangleCount)
{
    Vec origin = at(points, 0);
    double sixTimes = 0;
    for (size_t t = 0; t < triangleCount; ++t) {
        Vec a = sub(at(points, triangles[3 * t]), origin), b = sub(at(points, triangles[3 * t + 1]), origin),
            c = sub(at(points, triangles[3 * t + 2]), origin);
        sixTimes += dot(a, cross(b, c));
    }
    return sixTimes / 6;
}

// The whole hull's volume from Bullet's hull computer over the cloud's own points: a reference
// that owes nothing to the cooker.
double wholeHullVolume(const std::vector<float> &points)
{
    btConvexHullComputer hull;
    hull.compute(points.data(), 12, int(points.size() / 3), 0, 0);
    std::vector<float> vertices;
    std::vector<NxU32> triangles;
    for (int i = 0; i < hull.vertices.size(); ++i) {
        const float *p = &points[3 * size_t(hull.original_vertex_index[i])];
        vertices.insert(vertices.end(), p, p + 3);
    }
    for (int f = 0; f < hull.faces.size(); ++f) {
        const btConvexHullComputer::Edge *first = &hull.edges[hull.faces[f]];
        for (const btConvexHullComputer::Edge *e = first->getNextEdgeOfFace();
             e->getNextEdgeOfFace() != first; e = e->getNextEdgeOfFace())
            triangles.insert(triangles.end(), {NxU32(first->getSourceVertex()),
                                               NxU32(e->getSourceVertex()),
                                               NxU32(e->getTargetVertex())});
    }
    return volumeOf(vertices.data(), triangles.data(), triangles.size() / 3);
}

class HullProperties : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(NxInitCooking());
        sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
        ASSERT_NE(sdk, nullptr);
    }
    void TearDown() override
    {
        if (mesh)
            sdk->releaseConvexMesh(*mesh);
        NxReleasePhysicsSDK(sdk);
        NxCloseCooking();
    }

    // Cooks the cloud as a hull and creates the mesh from the bytes; the descriptor it saves
    // into `hull`. False, with the cooker's message in `message`, when either step refuses.
    bool cook(const std::vector<float> &points, std::string *message = nullptr)
    {
        if (mesh)
            sdk->releaseConvexMesh(*mesh);
        mesh = nullptr;
        NxConvexMeshDesc desc;
        desc.numVertices = NxU32(points.size() / 3);
        desc.pointStrideBytes = 12;
        desc.points = points.data();
        desc.flags = NX_CF_COMPUTE_CONVEX;
        MemoryWriteBuffer buffer;
        testing::internal::CaptureStderr();
        bool cooked = NxCookConvexMesh(desc, buffer);
        if (cooked)
            mesh = sdk->createConvexMesh(MemoryReadBuffer(buffer.data, buffer.size));
        std::string text = testing::internal::GetCapturedStderr();
        if (message)
            *message = text;
        if (!mesh)
            return false;
        hull = NxConvexMeshDesc();
        return mesh->saveToDesc(hull);
    }

    // What every cooked hull must be: at most 255 vertices, all of them input points, closed
    // (2V - 4 triangles), every face outward with every vertex behind it, and, when the whole
    // hull fits, every input point inside within the tolerance.
    void expectHullOf(const std::vector<float> &points)
    {
        const float *v = static_cast<const float *>(hull.points);
        const NxU32 *t = static_cast<const NxU32 *>(hull.triangles);
        ASSERT_LE(hull.numVertices, 255u);
        ASSERT_GE(hull.numVertices, 4u);
        EXPECT_EQ(hull.numTriangles, 2 * hull.numVertices - 4);
        std::set<std::vector<float>> inputs;
        for (size_t i = 0; i < points.size(); i += 3)
            inputs.insert({points[i], points[i + 1], points[i + 2]});
        for (NxU32 i = 0; i < hull.numVertices; ++i)
            EXPECT_TRUE(inputs.count({v[3 * i], v[3 * i + 1], v[3 * i + 2]}))
                << "vertex " << i << " is not an input point";
        EXPECT_GT(volumeOf(v, t, hull.numTriangles), 0) << "the hull is wound inward";

        double extent = largestExtent(points);
        bool whole = points.size() / 3 <= 255 || hull.numVertices < 255;
        double worstBulge = 0, worstOutside = 0;
        for (NxU32 f = 0; f < hull.numTriangles; ++f) {
            Vec a = at(v, t[3 * f]);
            Vec n = cross(sub(at(v, t[3 * f + 1]), a), sub(at(v, t[3 * f + 2]), a));
            double length = std::sqrt(dot(n, n));
            // Below this a triangle's plane is lost to double rounding; its neighbours bound.
            if (!(length > 1e-8 * extent * extent))
                continue;
            for (NxU32 i = 0; i < hull.numVertices; ++i)
                worstBulge = std::max(worstBulge, dot(n, sub(at(v, i), a)) / length);
            if (whole)
                for (size_t i = 0; i < points.size() / 3; ++i) {
                    double d = dot(n, sub(at(points.data(), i), a)) / length;
                    worstOutside = std::max(worstOutside, d);
                }
        }
        EXPECT_LE(worstBulge, 1e-7 * extent) << "a vertex lies in front of a face";
        EXPECT_LE(worstOutside, TOLERANCE * extent) << "an input point lies outside the hull";
    }

    NxPhysicsSDK *sdk = nullptr;
    NxConvexMesh *mesh = nullptr;
    NxConvexMeshDesc hull;
};

// The generated clouds, in a unit-sized frame; each case is then scaled, turned and moved.
std::vector<float> box(std::mt19937 &random)
{
    std::uniform_real_distribution<float> unit(0, 1);
    float size[3] = {0.2f + unit(random), 0.2f + unit(random), 1};
    std::vector<float> points;
    for (int i = 0; i < 8; ++i)
        points.insert(points.end(), {i & 1 ? size[0] : 0, i & 2 ? size[1] : 0, i & 4 ? size[2] : 0});
    // Points inside and on the faces: a face's points lie in its plane up to rounding.
    for (int i = 0; i < 200; ++i) {
        float p[3] = {unit(random) * size[0], unit(random) * size[1], unit(random) * size[2]};
        if (i % 2)
            p[i % 3] = i % 4 == 1 ? 0 : size[i % 3];
        points.insert(points.end(), p, p + 3);
    }
    return points;
}

std::vector<float> ramp(std::mt19937 &)
{
    // 4 wide, 8 long, rising to 2: a wedge of six corners.
    return {0, 0, 0, 4, 0, 0, 0, 0, 8, 4, 0, 8, 0, 2, 8, 4, 2, 8};
}

std::vector<float> sphere(std::mt19937 &random, int count, float noise)
{
    std::normal_distribution<float> normal;
    std::uniform_real_distribution<float> bump(-noise, noise);
    std::vector<float> points;
    for (int i = 0; i < count; ++i) {
        float x = normal(random), y = normal(random), z = normal(random);
        float r = std::sqrt(x * x + y * y + z * z) / (1 + bump(random));
        points.insert(points.end(), {x / r, y / r, z / r});
    }
    return points;
}

// Points spread evenly over a unit sphere (a Fibonacci spiral): each one stands out of the hull
// of the others by far more than the tolerance, so every one is a corner.
std::vector<float> spreadSphere(int count)
{
    std::vector<float> points;
    for (int i = 0; i < count; ++i) {
        double z = 1 - (2 * i + 1.0) / count, r = std::sqrt(1 - z * z);
        double angle = i * M_PI * (3 - std::sqrt(5.0));
        points.insert(points.end(), {float(r * std::cos(angle)), float(r * std::sin(angle)), float(z)});
    }
    return points;
}

// Thin but solid: a plate 1/1000 as thick as it is wide, and a needle as thin both ways.
std::vector<float> plate(std::mt19937 &random)
{
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<float> points;
    for (int i = 0; i < 100; ++i)
        points.insert(points.end(), {unit(random), unit(random), 1e-3f * unit(random)});
    return points;
}

std::vector<float> needle(std::mt19937 &random)
{
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<float> points;
    for (int i = 0; i < 100; ++i)
        points.insert(points.end(), {unit(random), 1e-3f * unit(random), 1e-3f * unit(random)});
    return points;
}

// A cylinder's two rims (rounded to floats, the rim points lie only nearly in their planes)
// and an 8 x 8 x 8 lattice: many points in one plane and on one line, the hull's hard cases.
std::vector<float> cylinder(std::mt19937 &)
{
    std::vector<float> points;
    for (int i = 0; i < 64; ++i)
        for (float z : {0.0f, 0.3f}) {
            double angle = 2 * M_PI * i / 64;
            points.insert(points.end(), {float(std::cos(angle)), float(std::sin(angle)), z});
        }
    return points;
}

std::vector<float> lattice(std::mt19937 &)
{
    std::vector<float> points;
    for (int i = 0; i < 512; ++i)
        points.insert(points.end(), {float(i % 8), float(i / 8 % 8), float(i / 64)});
    return points;
}

// Random points, each given twice, and points a hair (1e-7) off the cube's faces.
std::vector<float> duplicatesAndNearFaces(std::mt19937 &random)
{
    std::uniform_real_distribution<float> unit(0, 1), hair(-1e-7f, 1e-7f);
    std::vector<float> points;
    for (int i = 0; i < 60; ++i) {
        float p[3] = {unit(random), unit(random), unit(random)};
        points.insert(points.end(), p, p + 3);
        points.insert(points.end(), p, p + 3);
    }
    for (int i = 0; i < 8; ++i)
        points.insert(points.end(), {float(i & 1), float(i >> 1 & 1), float(i >> 2 & 1)});
    for (int i = 0; i < 120; ++i) {
        float p[3] = {unit(random), unit(random), unit(random)};
        p[i % 3] = (i / 3) % 2 + hair(random);
        points.insert(points.end(), p, p + 3);
    }
    return points;
}

// Scales, turns by a random rotation and moves a cloud; the result rounded to floats.
std::vector<float> placed(const std::vector<float> &points, double scale, std::mt19937 &random)
{
    std::normal_distribution<double> normal;
    double q[4] = {normal(random), normal(random), normal(random), normal(random)};
    double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    double w = q[0] / length, x = q[1] / length, y = q[2] / length, z = q[3] / length;
    double m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                      {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                      {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
    double shift[3] = {3 * scale * normal(random), 3 * scale * normal(random), 3 * scale * normal(random)};
    std::vector<float> out(points.size());
    for (size_t i = 0; i < points.size(); i += 3)
        for (int r = 0; r < 3; ++r)
            out[i + r] = float(scale * (m[r][0] * points[i] + m[r][1] * points[i + 1] +
                                        m[r][2] * points[i + 2]) + shift[r]);
    return out;
}

TEST_F(HullProperties, EveryCloudThatSpansAVolumeCooksToItsHull)
{
    std::mt19937 random(2024);
    struct Shape {
        const char *name;
        std::vector<float> (*make)(std::mt19937 &);
        NxU32 corners; ///< the hull's vertex count where the shape fixes it, else 0
    } shapes[] = {
        {"box with face and inside points", box, 0},
        {"ramp", ramp, 6},
        {"20 points on a sphere", [](std::mt19937 &) { return spreadSphere(20); }, 20},
        {"255 points on a sphere", [](std::mt19937 &) { return spreadSphere(255); }, 255},
        {"100 random points on a sphere", [](std::mt19937 &r) { return sphere(r, 100, 0); }, 0},
        {"2000 points on a bumpy sphere", [](std::mt19937 &r) { return sphere(r, 2000, 0.02f); }, 0},
        {"plate", plate, 0},
        {"needle", needle, 0},
        {"duplicates and points near faces", duplicatesAndNearFaces, 0},
        {"cylinder rims", cylinder, 0},
        {"lattice", lattice, 0},
    };
    for (const Shape &shape : shapes)
        for (double scale : {1e-3, 1.0, 1e4, 1e6})
            for (int turn = 0; turn < 3; ++turn) {
                SCOPED_TRACE(testing::Message() << shape.name << ", scale " << scale << ", turn " << turn);
                std::vector<float> points = placed(shape.make(random), scale, random);
                std::string message;
                ASSERT_TRUE(cook(points, &message)) << message;
                EXPECT_EQ(message, "");
                expectHullOf(points);
                if (shape.corners) {
                    EXPECT_EQ(hull.numVertices, shape.corners);
                }
                if (points.size() / 3 > 255 && hull.numVertices == 255) {
                    // Measured 0.993-0.994 for the 2000-point bumpy sphere.
                    const float *v = static_cast<const float *>(hull.points);
                    double kept = volumeOf(v, static_cast<const NxU32 *>(hull.triangles), hull.numTriangles) /
                                  wholeHullVolume(points);
                    EXPECT_GE(kept, 0.99);
                    EXPECT_LE(kept, 1 + 1e-6);
                }
            }
}

TEST_F(HullProperties, ALargeNoisyScanKeepsMostOfItsVolumeIn255Vertices)
{
    // 100,000 points on a unit sphere, each pushed in or out by up to 1%: thousands of hull
    // vertices, reduced to 255. Measured: 0.978 of the whole hull's volume.
    std::mt19937 random(8);
    std::vector<float> points = sphere(random, 100000, 0.01f);
    ASSERT_TRUE(cook(points));
    EXPECT_EQ(hull.numVertices, 255u);
    expectHullOf(points);
    double kept = volumeOf(static_cast<const float *>(hull.points),
                           static_cast<const NxU32 *>(hull.triangles), hull.numTriangles) /
                  wholeHullVolume(points);
    EXPECT_GE(kept, 0.97);
    EXPECT_LE(kept, 1 + 1e-6);

    // A whole model's worth: a million points cook too.
    points = sphere(random, 1000000, 0.01f);
    ASSERT_TRUE(cook(points));
    EXPECT_EQ(hull.numVertices, 255u);
}

TEST_F(HullProperties, AnExportedModelCooksAndReadsBack)
{
    // An exported model of 2,108 vertices that the cooker once refused as not convex.
    const char *path = "/usr/share/assimp/models/OBJ/regr01.obj";
    std::ifstream file(path);
    ASSERT_TRUE(file) << path << " is missing (Debian package assimp-testmodels)";
    std::vector<float> points;
    std::string line;
    while (std::getline(file, line))
        if (line.rfind("v ", 0) == 0) {
            std::istringstream fields(line.substr(2));
            float x, y, z;
            ASSERT_TRUE(fields >> x >> y >> z) << line;
            points.insert(points.end(), {x, y, z});
        }
    ASSERT_EQ(points.size() / 3, 2108u);
    std::string message;
    ASSERT_TRUE(cook(points, &message)) << message;
    EXPECT_EQ(message, "");
    expectHullOf(points);
}

} // namespace

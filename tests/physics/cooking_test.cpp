// Cooking convex hulls and triangle meshes into bytes and reading them back: the hull is the
// right closed outward surface, bad descriptors and bad bytes are refused with a message.
#include "physics/nx/NxCooking.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/stream.h"
#include "physics/nx/NxMeshes.h"

namespace {

// Cooks point sets and triangle lists into memory buffers, reads the bytes back as meshes and
// checks the geometry that comes out, then checks that bad input is refused with a fitting message
// on stderr. The usual path is descriptor, cook call, MemoryWriteBuffer, MemoryReadBuffer, reader,
// and saveToDesc for a packed view of the result. Cooking has to be open before a cook call: the
// fixture opens it around its tests, while the byte tests take ready bytes from a helper that
// opens and closes it itself. Those tests damage copies of good bytes, and two small functions
// read them and tie a message to a refusal.
struct Vec {
    double x, y, z;
};
Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Steps three floats per point and ignores the descriptor's stride, so it fits packed 12-byte
// points such as saveToDesc gives. On the 16-byte layout used below it would return padding as
// coordinates.
Vec pointOf(const NxConvexMeshDesc &desc, NxU32 i)
{
    const float *p = static_cast<const float *>(desc.points) + 3 * i;
    return {p[0], p[1], p[2]};
}

NxU32 indexOf(const NxConvexMeshDesc &desc, NxU32 t, int corner)
{
    // Takes packed 32-bit indices for granted: corner 2 of triangle 4 is element 14. A descriptor
    // with 16-bit indices or a wider stride would be misread.
    return static_cast<const NxU32 *>(desc.triangles)[3 * t + corner];
}

// Whether every point lies on or behind the plane of every triangle, counter-clockwise
// triangles facing outward: the triangles bound a convex body that holds the points.
void expectOutwardHullHolding(const NxConvexMeshDesc &desc, const std::vector<float> &points)
{
    for (NxU32 t = 0; t < desc.numTriangles; ++t) {
        Vec a = pointOf(desc, indexOf(desc, t, 0));
        Vec n = cross(sub(pointOf(desc, indexOf(desc, t, 1)), a),
                      sub(pointOf(desc, indexOf(desc, t, 2)), a));
        double length = std::sqrt(dot(n, n));
        // A triangle without area has no normal, and the division below would be by zero.
        // ASSERT_GT leaves just this function, so the calling test goes on after the failure.
        ASSERT_GT(length, 0) << "triangle " << t;
        for (size_t i = 0; i < points.size(); i += 3) {
            Vec p = {points[i], points[i + 1], points[i + 2]};
            // Dividing by the normal's length turns the dot product into a distance, so the
            // tolerance of 1e-5 means the same for large and small triangles. A positive distance
            // lies outside.
            EXPECT_LE(dot(n, sub(p, a)) / length, 1e-5) << "triangle " << t << ", point " << i / 3;
        }
    }
}

class Cooking : public testing::Test {
protected:
    // Opens are counted, so each needs its close in TearDown. One left over would keep cooking
    // open for the CookingClosed test, which expects its first cook to be refused.
    void SetUp() override { ASSERT_TRUE(NxInitCooking()); }
    void TearDown() override { NxCloseCooking(); }

    // Cooks the points as a hull and reads it back; null when either step refuses.
    std::unique_ptr<nx::ConvexMesh> cookHull(const std::vector<float> &points)
    {
        // The descriptor holds a bare pointer into points, which has to stay alive and unresized
        // until the cook call returns. The buffer dies with this function, yet callers go on using
        // the mesh, so the mesh cannot lean on the buffer's bytes.
        NxConvexMeshDesc desc;
        desc.numVertices = NxU32(points.size() / 3);
        desc.pointStrideBytes = 12;
        desc.points = points.data();
        desc.flags = NX_CF_COMPUTE_CONVEX;
        MemoryWriteBuffer buffer;
        if (!NxCookConvexMesh(desc, buffer))
            return nullptr;
        MemoryReadBuffer reader(buffer.data, buffer.size);
        return nx::readConvexMesh(reader);
    }
};

std::vector<float> cubeCorners(float half)
{
    std::vector<float> points;
    // The bits of i choose the signs: bit 0 for x, bit 1 for y, bit 2 for z. So i = 5 gives (half,
    // -half, half). The hand-written index table of the flip test depends on this order.
    for (int i = 0; i < 8; ++i)
        points.insert(points.end(), {i & 1 ? half : -half, i & 2 ? half : -half,
                                     i & 4 ? half : -half});
    return points;
}

TEST_F(Cooking, CubeCornersAndInsidePointsGiveTwelveOutwardTriangles)
{
    std::vector<float> points = cubeCorners(1);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> inside(-0.9f, 0.9f);
    // Offsets are multiples of three, so no point is split. Inserting at points 0 to 8 mixes the
    // inside points with the corners, and a cooker that just kept the first eight points would
    // fail.
    for (int i = 0; i < 30; ++i)
        points.insert(points.begin() + 3 * (i % 9), {inside(random), inside(random), inside(random)});

    // The same cloud, once packed and once 16 bytes apart with NaN in the gaps: a cooker
    // that ignored the stride would read the NaN.
    std::vector<float> padded;
    for (size_t i = 0; i < points.size(); i += 3)
        padded.insert(padded.end(), {points[i], points[i + 1], points[i + 2], NAN});
    for (NxU32 stride : {12u, 16u}) {
        SCOPED_TRACE(stride);
        NxConvexMeshDesc desc;
        // Counted from the packed vector for both strides. The padded one holds four floats per
        // point, so its size divided by three would be too many.
        desc.numVertices = NxU32(points.size() / 3);
        desc.pointStrideBytes = stride;
        desc.points = stride == 12 ? points.data() : padded.data();
        desc.flags = NX_CF_COMPUTE_CONVEX;
        MemoryWriteBuffer buffer;
        ASSERT_TRUE(NxCookConvexMesh(desc, buffer));
        MemoryReadBuffer reader(buffer.data, buffer.size);
        std::unique_ptr<nx::ConvexMesh> mesh = nx::readConvexMesh(reader);
        ASSERT_NE(mesh, nullptr);

        NxConvexMeshDesc saved;
        ASSERT_TRUE(mesh->saveToDesc(saved));
        EXPECT_EQ(saved.numVertices, 8u);
        // A closed hull made of triangles has 2V - 4 of them: 2 * 8 - 4 = 12, two for each face of
        // the cube.
        EXPECT_EQ(saved.numTriangles, 12u);
        EXPECT_EQ(saved.pointStrideBytes, 12u);
        EXPECT_EQ(saved.triangleStrideBytes, 12u);
        EXPECT_EQ(saved.flags, 0u);
        for (NxU32 i = 0; i < saved.numVertices; ++i) {
            Vec v = pointOf(saved, i);
            // No coordinate of the cloud goes beyond 1 in size, so the sum reaches 3 only at a
            // corner. An inside point gives at most about 2.7.
            EXPECT_EQ(std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z), 3) << "vertex " << i;
        }
        // Each triangle lies in a face of the cube and faces away from its centre.
        for (NxU32 t = 0; t < saved.numTriangles; ++t) {
            Vec a = pointOf(saved, indexOf(saved, t, 0));
            Vec n = cross(sub(pointOf(saved, indexOf(saved, t, 1)), a),
                          sub(pointOf(saved, indexOf(saved, t, 2)), a));
            // Half a face is a right triangle with legs of 2, so its cross product has length 2 *
            // 2 = 4 and squared length 16.
            EXPECT_DOUBLE_EQ(dot(n, n), 4.0 * 4.0) << "triangle " << t << " is half a face";
            // The face's plane is 1 from the centre and the normal has length 4, so the product is
            // 4 when it points outward and -4 when it points inward.
            EXPECT_DOUBLE_EQ(dot(n, a), 4.0) << "triangle " << t << " faces outward";
        }
        expectOutwardHullHolding(saved, points);
        EXPECT_FLOAT_EQ(mesh->volume(), 8.0f);
    }
}

TEST_F(Cooking, HullOfACloudHoldsEveryPointAndKeepsTo255Vertices)
{
    std::mt19937 random(11);
    std::normal_distribution<float> normal;
    // Three normal values scaled to length 1 spread the points evenly over the unit sphere. Its
    // centre is moved to x = 5, so the hull does not contain the origin and a volume that depended
    // on position would show.
    auto sphere = [&](int count) {
        std::vector<float> points;
        for (int i = 0; i < count; ++i) {
            float x = normal(random), y = normal(random), z = normal(random);
            float r = std::sqrt(x * x + y * y + z * z);
            points.insert(points.end(), {5 + x / r, y / r, z / r});
        }
        return points;
    };
    // 255 points on a sphere are all hull vertices; 2000 must be thinned to 255.
    for (int count : {255, 2000}) {
        SCOPED_TRACE(count);
        std::vector<float> points = sphere(count);
        std::unique_ptr<nx::ConvexMesh> mesh = cookHull(points);
        ASSERT_NE(mesh, nullptr);
        NxConvexMeshDesc saved;
        mesh->saveToDesc(saved);
        EXPECT_EQ(saved.numVertices, 255u);
        // For 255 vertices this is 506 triangles, which also shows that the thinned hull is still
        // closed.
        EXPECT_EQ(saved.numTriangles, 2 * saved.numVertices - 4);
        double ball = 4.0 / 3.0 * M_PI;
        // The vertices lie on the sphere, so the hull stays below the ball's volume of about 4.19.
        // The lower bound of about 3.77 catches a thinning that keeps 255 badly spread points.
        EXPECT_GT(mesh->volume(), 0.9 * ball);
        EXPECT_LT(mesh->volume(), ball);
        // Thinning 2000 points drops some that stick out of the smaller hull, so the containment
        // check holds just for the cloud that is kept whole.
        if (count == 255)
            expectOutwardHullHolding(saved, points);
    }
}

TEST_F(Cooking, DegeneratePointSetsAreRefusedWithAReason)
{
    std::vector<float> flat, line, same, tilted, nearFlat, hugeFlat, hugeLine, farSame,
        withNaN = cubeCorners(1), withInf = cubeCorners(1);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> hair(-1e-6f, 1e-6f);
    for (int i = 0; i < 25; ++i) {
        // Walks a 5 by 5 grid, with u and v each going from 0 to 4.
        float u = float(i % 5), v = float(i / 5);
        flat.insert(flat.end(), {u, 2, v});
        // A tilted plane: float rounding leaves the points a hair off it.
        tilted.insert(tilted.end(), {u * 0.1f, 0.3f * u + 0.7f * v, v * 0.1f});
        // Within the tolerance (1e-5 of the 4-unit extent) of the plane y = 2.
        nearFlat.insert(nearFlat.end(), {u, 2 + 4 * hair(random), v});
        // A plane and a line across a million units, turned off the axes.
        hugeFlat.insert(hugeFlat.end(), {2.5e5f * (u + v), 2.5e5f * (u - v), 1e5f * (3 * u + v)});
        // The coordinates depend on u + v alone, which takes nine values over the 25 points. The
        // set therefore holds repeated points as well as being a line, and the message must still
        // name the line.
        hugeLine.insert(hugeLine.end(), {3e5f * (u + v), -1e5f * (u + v) + 7, 2e5f * (u + v)});
        line.insert(line.end(), {u + v, 2 * (u + v), 0});
        same.insert(same.end(), {1, 2, 3});
        farSame.insert(farSame.end(), {-4e6f, 1e6f, 3e5f});
    }
    // Element 4 is the y of point 1 (4 / 3 = 1, remainder 1), and element 20 below is the z of
    // point 6. The expected messages name these points.
    withNaN[4] = NAN;
    withInf[20] = -INFINITY;
    std::vector<float> three = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    struct Case {
        const char *name;
        // A reference, so the vectors have to outlive the table and must not be changed after it
        // is built.
        const std::vector<float> &points;
        const char *message;
    } cases[] = {
        {"three points", three, "NxCookConvexMesh: 3 points; a hull needs at least 4\n"},
        {"flat", flat, "NxCookConvexMesh: the points lie in one plane\n"},
        {"tilted flat", tilted, "NxCookConvexMesh: the points lie in one plane\n"},
        {"flat within the tolerance", nearFlat, "NxCookConvexMesh: the points lie in one plane\n"},
        {"huge turned flat", hugeFlat, "NxCookConvexMesh: the points lie in one plane\n"},
        {"on a line", line, "NxCookConvexMesh: the points lie on one line\n"},
        {"huge turned line", hugeLine, "NxCookConvexMesh: the points lie on one line\n"},
        {"coincident", same, "NxCookConvexMesh: all points coincide\n"},
        {"coincident far out", farSame, "NxCookConvexMesh: all points coincide\n"},
        {"NaN", withNaN, "NxCookConvexMesh: point 1 is not finite\n"},
        {"infinity", withInf, "NxCookConvexMesh: point 6 is not finite\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NxConvexMeshDesc desc;
        desc.numVertices = NxU32(c.points.size() / 3);
        desc.pointStrideBytes = 12;
        desc.points = c.points.data();
        desc.flags = NX_CF_COMPUTE_CONVEX;
        MemoryWriteBuffer buffer;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(NxCookConvexMesh(desc, buffer));
        // Compares the whole captured text, newline included, so an extra line on stderr fails the
        // case too.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(buffer.size, 0u) << "a refused cook writes nothing";
    }
}

TEST_F(Cooking, HullGivenAsTrianglesHonoursIndexWidthAndFlip)
{
    std::vector<float> corners = cubeCorners(1);
    // The ninth point is the cube's centre. It is counted in numVertices, and the vertex count
    // checked at the end shows that it does not reach the cooked mesh.
    corners.insert(corners.end(), {0, 0, 0}); // a point no triangle uses
    // The cube's faces wound inward, as 16-bit indices; the flip flag turns them outward.
    const NxU16 inward[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                                 {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
    NxConvexMeshDesc desc;
    desc.numVertices = 9;
    desc.pointStrideBytes = 12;
    desc.points = corners.data();
    desc.numTriangles = 12;
    // Three 16-bit indices take 6 bytes. NX_CF_COMPUTE_CONVEX is left out below, so the cooker has
    // to take these triangles as the hull.
    desc.triangleStrideBytes = 6;
    desc.triangles = inward;
    desc.flags = NX_CF_16_BIT_INDICES;

    MemoryWriteBuffer buffer;
    testing::internal::CaptureStderr();
    // Without the flip, triangle 0, 1, 3 has edges (2, 0, 0) and (2, 2, 0), whose cross product is
    // (0, 0, 4). It lies at z = -1, so its normal points into the cube.
    EXPECT_FALSE(NxCookConvexMesh(desc, buffer));
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("wound inward"), std::string::npos) << message;

    desc.flags |= NX_CF_FLIPNORMALS;
    // Cooks into the same buffer as the refused call. The read below starts at its first byte, so
    // this depends on a refusal having written nothing.
    ASSERT_TRUE(NxCookConvexMesh(desc, buffer));
    MemoryReadBuffer reader(buffer.data, buffer.size);
    std::unique_ptr<nx::ConvexMesh> mesh = nx::readConvexMesh(reader);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->geometry().vertexCount(), 8u) << "the unused point is dropped";
    EXPECT_FLOAT_EQ(mesh->volume(), 8.0f);
}

// A plain TEST in a suite of its own, because the Cooking fixture would open cooking before the
// body runs.
TEST(CookingClosed, CookingBeforeNxInitCookingIsRefused)
{
    std::vector<float> corners = cubeCorners(1);
    NxConvexMeshDesc desc;
    desc.numVertices = 8;
    desc.pointStrideBytes = 12;
    desc.points = corners.data();
    desc.flags = NX_CF_COMPUTE_CONVEX;
    MemoryWriteBuffer buffer;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(NxCookConvexMesh(desc, buffer));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "NxCookConvexMesh: cooking is not open (call NxInitCooking first)\n");

    // Opened twice, closed once: still open.
    NxInitCooking();
    NxInitCooking();
    // The count goes from 2 to 1, so the next cook succeeds. The second close brings it to 0, and
    // the last cook is refused again.
    NxCloseCooking();
    EXPECT_TRUE(NxCookConvexMesh(desc, buffer));
    NxCloseCooking();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(NxCookConvexMesh(desc, buffer));
    // The text is thrown away, but the capture has to be ended: googletest allows one stderr
    // capture at a time, and a later test starts its own.
    testing::internal::GetCapturedStderr();
}

// A square pyramid: four base corners and an apex.
const float PYRAMID_POINTS[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0.5f, 1, 0.5f}};
// Wound outward: 0, 1, 2 has the normal (0, -1, 0), pointing down from the base while the apex is
// above. With 5 vertices a closed surface needs 2 * 5 - 4 = 6 triangles.
const NxU32 PYRAMID_TRIANGLES[6][3] = {{0, 1, 2}, {0, 2, 3}, {0, 4, 1},
                                       {1, 4, 2}, {2, 4, 3}, {3, 4, 0}};

TEST_F(Cooking, TriangleMeshRoundTripsWhateverTheLayout)
{
    // The pyramid in three layouts: packed, 16-bit indices, and 32-bit indices 16 bytes apart
    // with junk in the gaps; all must cook to the same packed mesh.
    std::vector<NxU16> narrow;
    std::vector<NxU32> spaced;
    for (const auto &t : PYRAMID_TRIANGLES) {
        narrow.insert(narrow.end(), {NxU16(t[0]), NxU16(t[1]), NxU16(t[2])});
        // A cooker that stepped 12 bytes instead of 16 would read the second triangle as
        // 0xFFFFFFFF, 0, 2, and that index is far past the five points.
        spaced.insert(spaced.end(), {t[0], t[1], t[2], 0xFFFFFFFFu});
    }
    struct Layout {
        const void *triangles;
        NxU32 stride;
        NxU32 flags;
    } layouts[] = {{PYRAMID_TRIANGLES, 12, 0},
                   {narrow.data(), 6, NX_MF_16_BIT_INDICES},
                   {spaced.data(), 16, 0}};
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.stride);
        NxTriangleMeshDesc desc;
        desc.numVertices = 5;
        desc.pointStrideBytes = 12;
        desc.points = PYRAMID_POINTS;
        desc.numTriangles = 6;
        desc.triangleStrideBytes = layout.stride;
        desc.triangles = layout.triangles;
        desc.flags = layout.flags;
        ASSERT_TRUE(desc.isValid());
        MemoryWriteBuffer buffer;
        ASSERT_TRUE(NxCookTriangleMesh(desc, buffer));
        MemoryReadBuffer reader(buffer.data, buffer.size);
        std::unique_ptr<nx::TriangleMesh> mesh = nx::readTriangleMesh(reader);
        ASSERT_NE(mesh, nullptr);

        // Starts as a copy of the input, so a field that saveToDesc left alone keeps its old
        // value. In the 16-bit layout a stride of 6 and the index flag would remain and fail the
        // checks below.
        NxTriangleMeshDesc saved = desc;
        ASSERT_TRUE(mesh->saveToDesc(saved));
        EXPECT_EQ(saved.numVertices, 5u);
        EXPECT_EQ(saved.numTriangles, 6u);
        EXPECT_EQ(saved.pointStrideBytes, 12u);
        EXPECT_EQ(saved.triangleStrideBytes, 12u);
        EXPECT_EQ(saved.flags, 0u);
        // Comparing bytes demands the same order as well as the same values: 60 bytes of points
        // here and 72 bytes of indices below. A reordered or merged vertex list would fail.
        EXPECT_EQ(0, std::memcmp(saved.points, PYRAMID_POINTS, sizeof PYRAMID_POINTS));
        EXPECT_EQ(0, std::memcmp(saved.triangles, PYRAMID_TRIANGLES, sizeof PYRAMID_TRIANGLES));
    }
}

TEST_F(Cooking, TriangleMeshFlipReversesTheWinding)
{
    NxTriangleMeshDesc desc;
    desc.numVertices = 5;
    desc.pointStrideBytes = 12;
    desc.points = PYRAMID_POINTS;
    desc.numTriangles = 6;
    desc.triangleStrideBytes = 12;
    desc.triangles = PYRAMID_TRIANGLES;
    desc.flags = NX_MF_FLIPNORMALS;
    MemoryWriteBuffer buffer;
    ASSERT_TRUE(NxCookTriangleMesh(desc, buffer));
    MemoryReadBuffer reader(buffer.data, buffer.size);
    std::unique_ptr<nx::TriangleMesh> mesh = nx::readTriangleMesh(reader);
    ASSERT_NE(mesh, nullptr);
    const std::vector<NxU32> &triangles = mesh->geometry().triangles;
    // The flip keeps the first corner and swaps the other two, so 0, 2, 3 becomes 0, 3, 2. A
    // rotated form such as 3, 2, 0 has the same winding but would fail here.
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(std::vector<NxU32>(triangles.begin() + 3 * t, triangles.begin() + 3 * t + 3),
                  (std::vector<NxU32>{PYRAMID_TRIANGLES[t][0], PYRAMID_TRIANGLES[t][2],
                                      PYRAMID_TRIANGLES[t][1]}));
}

TEST_F(Cooking, BadTriangleMeshDescriptorsAreRefusedAtCookTime)
{
    // Valid indices are 0 to 4, so 5 is the first bad one. The fault sits in the second triangle
    // to prove that the message gives the right triangle number.
    NxU32 outOfRange[2][3] = {{0, 1, 2}, {2, 5, 3}};
    NxU16 outOfRange16[2][3] = {{0, 1, 2}, {4, 3, 9}};
    float withNaN[5][3];
    std::memcpy(withNaN, PYRAMID_POINTS, sizeof withNaN);
    withNaN[3][1] = NAN;
    struct Case {
        const char *name;
        const void *points;
        const void *triangles;
        NxU32 triangleCount, triangleStride, flags;
        const char *message;
    } cases[] = {
        {"index past the points", PYRAMID_POINTS, outOfRange, 2, 12, 0,
         "triangle 1 names point 5 of 5"},
        {"16-bit index past the points", PYRAMID_POINTS, outOfRange16, 2, 6,
         NX_MF_16_BIT_INDICES, "triangle 1 names point 9 of 5"},
        {"no triangles", PYRAMID_POINTS, PYRAMID_TRIANGLES, 0, 12, 0, "0 triangles"},
        {"null triangles", PYRAMID_POINTS, nullptr, 6, 12, 0, "no triangles"},
        {"null points", nullptr, PYRAMID_TRIANGLES, 6, 12, 0, "no points"},
        {"stride shorter than a triangle", PYRAMID_POINTS, PYRAMID_TRIANGLES, 6, 8, 0,
         "triangle stride of 8 bytes"},
        {"NaN point", withNaN, PYRAMID_TRIANGLES, 6, 12, 0, "point 3 is not finite"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NxTriangleMeshDesc desc;
        desc.numVertices = 5;
        desc.pointStrideBytes = 12;
        desc.points = c.points;
        desc.numTriangles = c.triangleCount;
        desc.triangleStrideBytes = c.triangleStride;
        desc.triangles = c.triangles;
        desc.flags = c.flags;
        // isValid has to turn down each of these cases by itself, including those that need a walk
        // through the points or indices, and the cook call must then refuse them too.
        EXPECT_FALSE(desc.isValid());
        MemoryWriteBuffer buffer;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(NxCookTriangleMesh(desc, buffer));
        std::string message = testing::internal::GetCapturedStderr();
        // rfind with position 0 matches at the start alone, so this is a prefix test, and the
        // wording after the named reason is left free.
        EXPECT_EQ(message.rfind(std::string("NxCookTriangleMesh: ") + c.message, 0), 0u)
            << message;
        EXPECT_EQ(buffer.size, 0u);
    }
}

// Cooked bytes of the two kinds, for the reader tests.
struct Cooked {
    MemoryWriteBuffer convex, triangles;
    Cooked()
    {
        // Opened and closed here because the tests that use this struct have no fixture. They read
        // the bytes after the close, so reading must work without cooking being open.
        NxInitCooking();
        std::vector<float> corners = cubeCorners(1);
        NxConvexMeshDesc hull;
        hull.numVertices = 8;
        hull.pointStrideBytes = 12;
        hull.points = corners.data();
        hull.flags = NX_CF_COMPUTE_CONVEX;
        // EXPECT and not ASSERT, since ASSERT macros return from the function and cannot be used
        // in a constructor.
        EXPECT_TRUE(NxCookConvexMesh(hull, convex));
        NxTriangleMeshDesc mesh;
        mesh.numVertices = 5;
        mesh.pointStrideBytes = 12;
        mesh.points = PYRAMID_POINTS;
        mesh.numTriangles = 6;
        mesh.triangleStrideBytes = 12;
        mesh.triangles = PYRAMID_TRIANGLES;
        EXPECT_TRUE(NxCookTriangleMesh(mesh, triangles));
        NxCloseCooking();
    }
};

bool convexReads(const std::vector<NxU8> &bytes, std::string *message = nullptr)
{
    // The vector has to outlive the reader. An empty one gives size 0 and perhaps a null pointer,
    // which the truncation test does pass in.
    MemoryReadBuffer reader(bytes.data(), NxU32(bytes.size()));
    testing::internal::CaptureStderr();
    bool read = nx::readConvexMesh(reader) != nullptr;
    std::string text = testing::internal::GetCapturedStderr();
    if (message)
        *message = text;
    // Works both ways: a mesh that reads while something is printed fails, and so does a silent
    // refusal.
    EXPECT_EQ(read, text.empty()) << "a refusal comes with a message, and only a refusal";
    return read;
}

bool triangleMeshReads(const std::vector<NxU8> &bytes, std::string *message = nullptr)
{
    MemoryReadBuffer reader(bytes.data(), NxU32(bytes.size()));
    testing::internal::CaptureStderr();
    bool read = nx::readTriangleMesh(reader) != nullptr;
    std::string text = testing::internal::GetCapturedStderr();
    if (message)
        *message = text;
    EXPECT_EQ(read, text.empty()) << "a refusal comes with a message, and only a refusal";
    return read;
}

std::vector<NxU8> bytesOf(const MemoryWriteBuffer &buffer)
{
    return std::vector<NxU8>(buffer.data, buffer.data + buffer.size);
}

void putDword(std::vector<NxU8> &bytes, size_t offset, NxU32 value)
{
    // memcpy writes in the machine's byte order and needs no alignment. There is no range check,
    // so offset + 4 must not exceed the size.
    std::memcpy(&bytes[offset], &value, sizeof value);
}

TEST(CookedBytes, EveryTruncationIsRefused)
{
    Cooked cooked;
    std::vector<NxU8> convex = bytesOf(cooked.convex), mesh = bytesOf(cooked.triangles);
    // The whole bytes must read first, or the refusals below could come from bad starting bytes
    // and prove nothing about the cuts.
    ASSERT_TRUE(convexReads(convex));
    ASSERT_TRUE(triangleMeshReads(mesh));
    for (size_t length = 0; length < convex.size(); ++length)
        EXPECT_FALSE(convexReads(std::vector<NxU8>(convex.begin(), convex.begin() + length)))
            << length;
    for (size_t length = 0; length < mesh.size(); ++length)
        EXPECT_FALSE(triangleMeshReads(std::vector<NxU8>(mesh.begin(), mesh.begin() + length)))
            << length;

    std::string message;
    convexReads(std::vector<NxU8>(convex.begin(), convex.end() - 1), &message);
    EXPECT_EQ(message, "Cooked convex mesh refused: the bytes end before its 12 triangles do\n");
}

TEST(CookedBytes, TamperedBytesAreRefusedWithTheReason)
{
    Cooked cooked;
    const size_t VERSION = 4, TRIANGLES = 12, POINTS = 16;
    std::vector<NxU8> convex = bytesOf(cooked.convex), mesh = bytesOf(cooked.triangles);
    // Index offsets follow from 12 bytes per point: 16 + 96 = 112 for the cube and 16 + 60 = 76
    // for the pyramid. Changing either shape in Cooked moves them.
    const size_t convexIndices = POINTS + 8 * 12, meshIndices = POINTS + 5 * 12;

    struct Case {
        const char *name;
        bool convex;
        std::vector<NxU8> bytes;
        const char *message;
    };
    std::vector<Case> cases;
    auto add = [&](const char *name, bool isConvex, auto change, const char *message) {
        // Each case starts from a fresh copy of good bytes, so changes do not add up and one fault
        // is tested at a time.
        std::vector<NxU8> bytes = isConvex ? convex : mesh;
        change(bytes);
        cases.push_back({name, isConvex, bytes, message});
    };
    add("other kind", true, [&](std::vector<NxU8> &b) { b = mesh; },
        "the bytes hold a cooked triangle mesh");
    add("wrong tag", false, [](std::vector<NxU8> &b) { b[0] = 'X'; },
        "the bytes start with 58 54 52 49, not with the tag \"FTRI\"");
    add("newer version", true, [&](std::vector<NxU8> &b) { putDword(b, VERSION, 2); },
        "format version 2; this program reads version 1");
    add("huge counts", false, [&](std::vector<NxU8> &b) { putDword(b, TRIANGLES, 0xFFFFFFFFu); },
        "5 vertices and 4294967295 triangles, more than the 16777216 and 16777216 allowed");
    add("count the bytes lack", false,
        [&](std::vector<NxU8> &b) { putDword(b, TRIANGLES, 1u << 24); },
        "the bytes end before its 16777216 triangles do");
    // Offset 80 is the second corner of triangle 0. Index 5 is one past the last vertex.
    add("index out of range", false, [&](std::vector<NxU8> &b) { putDword(b, meshIndices + 4, 5); },
        "triangle 0 names vertex 5 of 5");
    add("NaN vertex", false,
        [&](std::vector<NxU8> &b) { putDword(b, POINTS + 12 + 4, 0x7FC00000u); },
        "vertex 1 is not finite");
    add("hull missing triangles", true, [&](std::vector<NxU8> &b) { putDword(b, TRIANGLES, 10); },
        "10 triangles over 8 vertices; a closed hull has 12");
    add("hull triangle repeated", true,
        [&](std::vector<NxU8> &b) {
            // Copies triangle 0 over triangle 1. The count stays 12 and the indices stay in range,
            // so the fault shows in the edges: those of triangle 0 now occur twice in the same
            // direction.
            std::memcpy(&b[convexIndices + 12], &b[convexIndices], 12);
        },
        "edge ");
    add("hull wound inward", true,
        [&](std::vector<NxU8> &b) {
            // Swaps bytes 4 to 7 with bytes 8 to 11 of each triangle, its second and third
            // corners. This turns the whole hull inside out but leaves it closed, so the edge
            // check still passes.
            for (size_t t = 0; t < 12; ++t)
                std::swap_ranges(&b[convexIndices + 12 * t + 4], &b[convexIndices + 12 * t + 8],
                                 &b[convexIndices + 12 * t + 8]);
        },
        "the hull is wound inward");
    add("hull too small for a float volume", true,
        [&](std::vector<NxU8> &b) {
            // Scales each coordinate by 1e-20, which a float still holds. The volume shrinks by
            // the cube of that, from 8 to 8e-60, below the smallest float of about 1.4e-45.
            for (size_t i = POINTS; i < convexIndices; i += 4) {
                float f;
                std::memcpy(&f, &b[i], 4);
                f *= 1e-20f;
                std::memcpy(&b[i], &f, 4);
            }
        },
        "the hull's volume 8e-60 is out of a float's range");
    add("hull vertex pulled in", true,
        [&](std::vector<NxU8> &b) {
            // Moves vertex 0 to (0.5, 0.5, 0.5), inside the cube. The triangles are untouched, so
            // the count and edges still fit a closed hull, and the refusal has to come from the
            // shape.
            float half = 0.5f;
            for (int k = 0; k < 3; ++k)
                std::memcpy(&b[POINTS + 4 * k], &half, 4);
        },
        "the hull is not convex");

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string message;
        EXPECT_FALSE(c.convex ? convexReads(c.bytes, &message) : triangleMeshReads(c.bytes, &message));
        std::string expected = std::string("Cooked ") + (c.convex ? "convex" : "triangle") +
                               " mesh refused: " + c.message;
        EXPECT_EQ(message.rfind(expected, 0), 0u) << message;
    }
}

TEST(CookedBytes, RandomBytesAreRefused)
{
    Cooked cooked;
    std::mt19937 random(3);
    // Draws int and narrows it later, because the standard does not define this distribution for
    // character types.
    std::uniform_int_distribution<int> byte(0, 255);
    for (int run = 0; run < 300; ++run) {
        // Random bodies behind a genuine header, so the reader gets past the tag.
        bool isConvex = run % 2;
        const MemoryWriteBuffer &model = isConvex ? cooked.convex : cooked.triangles;
        std::vector<NxU8> bytes(model.data, model.data + 16);
        // The body is run bytes long. The counts in the header call for 240 bytes in the cube and
        // 132 in the pyramid, so short runs end early while longer ones get as far as the checks
        // on values.
        bytes.resize(16 + run);
        for (size_t i = 16; i < bytes.size(); ++i)
            bytes[i] = NxU8(byte(random));
        // Every third run overwrites the header too, so the check of the tag also meets random
        // bytes.
        if (run % 3 == 0)
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = NxU8(byte(random));
        SCOPED_TRACE(run);
        EXPECT_FALSE(isConvex ? convexReads(bytes) : triangleMeshReads(bytes));
    }
}

TEST(CookedBytes, FileRoundTripAndShortFile)
{
    std::string path = std::string(FORTRESS_BINARY_DIR) + "/cooking_test_cube.bin";
    Cooked cooked;
    {
        // Each stream lives in its own block, so it is gone before the same path is opened again.
        UserStream out(path.c_str(), false);
        out.storeBuffer(cooked.convex.data, cooked.convex.size);
        ASSERT_TRUE(out.writeOk());
    }
    {
        UserStream in(path.c_str(), true);
        std::unique_ptr<nx::ConvexMesh> mesh = nx::readConvexMesh(in);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->geometry().vertexCount(), 8u);
        EXPECT_FLOAT_EQ(mesh->volume(), 8.0f);
    }
    {
        // The temporary ofstream is destroyed at the end of the statement, which flushes and
        // closes the file before it is read below. Leaving out 4 bytes removes the last index of
        // the last triangle.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char *>(cooked.convex.data), cooked.convex.size - 4);
    }
    UserStream in(path.c_str(), true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(nx::readConvexMesh(in), nullptr);
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("Cooked convex mesh refused: the bytes end before its 12 triangles do"),
              std::string::npos)
        << message;
}

} // namespace

// The SDK's mesh objects, the checks that descriptors and cooked geometry must pass, and the
// cooked byte format with its reader, which trusts no count or index it is given.
#include "physics/nx/NxMeshes.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace nx {

namespace {

const char CONVEX_TAG[4] = {'F', 'C', 'V', 'X'};
const char TRIANGLE_TAG[4] = {'F', 'T', 'R', 'I'};
const NxU32 FORMAT_VERSION = 1;

// Cooking builds hulls with exact side tests on the stored floats, so a cooked hull bends only
// by the rounding of this check's own arithmetic; on the thinnest triangles it measures (normal
// length 1e-12 of the extent squared) that reaches about 1e-4 of the extent, below the
// convexity allowance. Cooking refuses points within 1e-5 of the extent of one plane, and a
// hull it accepts holds its first tetrahedron, which is at least half that thick across any
// direction: the flat limit sits well below, so what cooks reads back, while bytes that
// describe a hull with no thickness (and so no mass) are still refused.
const double CONVEX_TOLERANCE = 1e-3; // of the largest extent
const double FLAT_WIDTH = 1e-6;       // of the largest extent

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...)
{
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

struct Vec {
    double x, y, z;
    Vec operator-(const Vec &o) const { return {x - o.x, y - o.y, z - o.z}; }
    double dot(const Vec &o) const { return x * o.x + y * o.y + z * o.z; }
    Vec cross(const Vec &o) const
    {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
};

Vec vertex(const MeshGeometry &g, NxU32 i)
{
    return {g.points[3 * i], g.points[3 * i + 1], g.points[3 * i + 2]};
}

// Point i of a descriptor, read byte-wise: the caller's stride need not keep floats aligned.
void descPoint(const void *points, NxU32 stride, NxU32 i, float out[3])
{
    std::memcpy(out, static_cast<const NxU8 *>(points) + size_t(i) * stride, 3 * sizeof(float));
}

NxU32 descIndex(const void *triangles, NxU32 stride, bool sixteenBit, NxU32 t, int corner)
{
    const NxU8 *at = static_cast<const NxU8 *>(triangles) + size_t(t) * stride;
    if (sixteenBit) {
        NxU16 i;
        std::memcpy(&i, at + corner * sizeof i, sizeof i);
        return i;
    }
    NxU32 i;
    std::memcpy(&i, at + corner * sizeof i, sizeof i);
    return i;
}

std::string pointsProblem(const void *points, NxU32 stride, NxU32 count)
{
    if (count > MAX_MESH_VERTICES)
        return format("%u points, more than the %u a mesh may have", count, MAX_MESH_VERTICES);
    if (!points)
        return "no points";
    if (stride < 3 * sizeof(float))
        return format("point stride of %u bytes, less than a point's 12", stride);
    for (NxU32 i = 0; i < count; ++i) {
        float p[3];
        descPoint(points, stride, i, p);
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            return format("point %u is not finite", i);
    }
    return "";
}

std::string trianglesProblem(const void *triangles, NxU32 stride, NxU32 count, bool sixteenBit,
                             NxU32 pointCount)
{
    if (!triangles)
        return "no triangles";
    NxU32 indexBytes = sixteenBit ? 2 : 4;
    if (stride < 3 * indexBytes)
        return format("triangle stride of %u bytes, less than a triangle's %u", stride,
                      3 * indexBytes);
    for (NxU32 t = 0; t < count; ++t)
        for (int k = 0; k < 3; ++k) {
            NxU32 i = descIndex(triangles, stride, sixteenBit, t, k);
            if (i >= pointCount)
                return format("triangle %u names point %u of %u", t, i, pointCount);
        }
    return "";
}

std::vector<float> packPoints(const void *points, NxU32 stride, NxU32 count)
{
    std::vector<float> packed(size_t(count) * 3);
    for (NxU32 i = 0; i < count; ++i)
        descPoint(points, stride, i, &packed[3 * size_t(i)]);
    return packed;
}

std::vector<NxU32> packTriangles(const void *triangles, NxU32 stride, NxU32 count,
                                 bool sixteenBit, bool flip)
{
    std::vector<NxU32> packed(size_t(count) * 3);
    for (NxU32 t = 0; t < count; ++t)
        for (int k = 0; k < 3; ++k)
            packed[3 * size_t(t) + k] = descIndex(triangles, stride, sixteenBit, t, k);
    if (flip)
        for (NxU32 t = 0; t < count; ++t)
            std::swap(packed[3 * size_t(t) + 1], packed[3 * size_t(t) + 2]);
    return packed;
}

std::string arraysProblem(const MeshGeometry &g)
{
    if (g.points.size() % 3 || g.triangles.size() % 3)
        return "the arrays do not hold whole triples";
    for (size_t i = 0; i < g.points.size(); ++i)
        if (!std::isfinite(g.points[i]))
            return format("vertex %u is not finite", NxU32(i / 3));
    NxU32 vertexCount = g.vertexCount();
    for (size_t i = 0; i < g.triangles.size(); ++i)
        if (g.triangles[i] >= vertexCount)
            return format("triangle %u names vertex %u of %u", NxU32(i / 3), g.triangles[i],
                          vertexCount);
    return "";
}

double largestExtent(const MeshGeometry &g)
{
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (size_t i = 0; i < g.points.size(); ++i) {
        lo[i % 3] = std::min(lo[i % 3], double(g.points[i]));
        hi[i % 3] = std::max(hi[i % 3], double(g.points[i]));
    }
    return std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2], 0.0});
}

// Every directed edge once, and the opposite direction once too: a closed surface wound
// consistently.
std::string closedSurfaceProblem(const MeshGeometry &g)
{
    std::vector<unsigned long long> edges;
    edges.reserve(g.triangles.size());
    for (size_t t = 0; t < g.triangles.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
            unsigned long long a = g.triangles[t + k], b = g.triangles[t + (k + 1) % 3];
            if (a == b)
                return format("triangle %u uses vertex %llu twice", NxU32(t / 3), a);
            edges.push_back(a << 32 | b);
        }
    std::sort(edges.begin(), edges.end());
    for (size_t i = 0; i < edges.size(); ++i) {
        unsigned long long a = edges[i] >> 32, b = edges[i] & 0xFFFFFFFFu;
        if (i + 1 < edges.size() && edges[i + 1] == edges[i])
            return format("edge %llu-%llu is used twice in the same direction", a, b);
        if (!std::binary_search(edges.begin(), edges.end(), b << 32 | a))
            return format("the surface is open at edge %llu-%llu", a, b);
    }
    return "";
}

void refuse(const char *kind, const std::string &why)
{
    std::fprintf(stderr, "Cooked %s refused: %s\n", kind, why.c_str());
}

// Reads count elements in slices, so that a count the bytes do not back up costs at most one
// slice of memory before the short read shows.
template <typename T> bool readArray(const NxStream &stream, size_t count, std::vector<T> &out)
{
    const size_t SLICE = size_t(1) << 16;
    out.clear();
    while (out.size() < count) {
        size_t start = out.size();
        size_t n = std::min(SLICE, count - start);
        out.resize(start + n);
        stream.readBuffer(out.data() + start, NxU32(n * sizeof(T)));
        if (!stream.readOk())
            return false;
    }
    return true;
}

// Tag, version and counts; false (after the message) when any of them is not acceptable.
bool readHeader(const NxStream &stream, const char (&tag)[4], const char (&otherTag)[4],
                const char *kind, const char *otherKind, NxU32 maxVertices, NxU32 maxTriangles,
                NxU32 &vertexCount, NxU32 &triangleCount)
{
    NxU8 found[4] = {};
    stream.readBuffer(found, 4);
    NxU32 version = stream.readDword();
    vertexCount = stream.readDword();
    triangleCount = stream.readDword();
    if (!stream.readOk()) {
        if (std::memcmp(found, tag, 4) != 0)
            refuse(kind, "the bytes are too short to hold one");
        else
            refuse(kind, "the bytes end inside its header");
        return false;
    }
    if (std::memcmp(found, tag, 4) != 0) {
        if (std::memcmp(found, otherTag, 4) == 0)
            refuse(kind, format("the bytes hold a cooked %s", otherKind));
        else
            refuse(kind, format("the bytes start with %02x %02x %02x %02x, not with the tag "
                                "\"%.4s\"",
                                found[0], found[1], found[2], found[3], tag));
        return false;
    }
    if (version != FORMAT_VERSION) {
        refuse(kind, format("format version %u; this program reads version %u", version,
                            FORMAT_VERSION));
        return false;
    }
    if (vertexCount > maxVertices || triangleCount > maxTriangles) {
        refuse(kind, format("%u vertices and %u triangles, more than the %u and %u allowed",
                            vertexCount, triangleCount, maxVertices, maxTriangles));
        return false;
    }
    return true;
}

bool readGeometry(const NxStream &stream, const char *kind, NxU32 vertexCount,
                  NxU32 triangleCount, MeshGeometry &g)
{
    if (!readArray(stream, size_t(vertexCount) * 3, g.points)) {
        refuse(kind, format("the bytes end before its %u vertices do", vertexCount));
        return false;
    }
    if (!readArray(stream, size_t(triangleCount) * 3, g.triangles)) {
        refuse(kind, format("the bytes end before its %u triangles do", triangleCount));
        return false;
    }
    return true;
}

void writeMesh(const char (&tag)[4], const MeshGeometry &g, NxStream &stream)
{
    stream.storeBuffer(tag, 4);
    stream.storeDword(FORMAT_VERSION);
    stream.storeDword(g.vertexCount());
    stream.storeDword(g.triangleCount());
    stream.storeBuffer(g.points.data(), NxU32(g.points.size() * sizeof(float)));
    stream.storeBuffer(g.triangles.data(), NxU32(g.triangles.size() * sizeof(NxU32)));
}

} // namespace

std::string convexDescProblem(const NxConvexMeshDesc &desc)
{
    bool computeHull = desc.flags & NX_CF_COMPUTE_CONVEX;
    if (computeHull && desc.numVertices < 4)
        return format("%u points; a hull needs at least 4", desc.numVertices);
    std::string problem = pointsProblem(desc.points, desc.pointStrideBytes, desc.numVertices);
    if (!problem.empty() || computeHull)
        return problem;
    if (desc.numTriangles < 4 || desc.numTriangles > MAX_CONVEX_TRIANGLES)
        return format("%u hull triangles; a hull given as triangles has 4 to %u (or set "
                      "NX_CF_COMPUTE_CONVEX to compute it from the points)",
                      desc.numTriangles, MAX_CONVEX_TRIANGLES);
    return trianglesProblem(desc.triangles, desc.triangleStrideBytes, desc.numTriangles,
                            desc.flags & NX_CF_16_BIT_INDICES, desc.numVertices);
}

std::string triangleMeshDescProblem(const NxTriangleMeshDesc &desc)
{
    if (desc.heightFieldVerticalAxis != NX_NOT_HEIGHTFIELD)
        return "height fields are not supported";
    if (desc.numTriangles < 1 || desc.numTriangles > MAX_MESH_TRIANGLES)
        return format("%u triangles; a mesh has 1 to %u", desc.numTriangles,
                      MAX_MESH_TRIANGLES);
    std::string problem = pointsProblem(desc.points, desc.pointStrideBytes, desc.numVertices);
    if (!problem.empty())
        return problem;
    return trianglesProblem(desc.triangles, desc.triangleStrideBytes, desc.numTriangles,
                            desc.flags & NX_MF_16_BIT_INDICES, desc.numVertices);
}

MeshGeometry packConvexDesc(const NxConvexMeshDesc &desc)
{
    MeshGeometry g;
    g.points = packPoints(desc.points, desc.pointStrideBytes, desc.numVertices);
    if (!(desc.flags & NX_CF_COMPUTE_CONVEX))
        g.triangles = packTriangles(desc.triangles, desc.triangleStrideBytes, desc.numTriangles,
                                    desc.flags & NX_CF_16_BIT_INDICES,
                                    desc.flags & NX_CF_FLIPNORMALS);
    return g;
}

MeshGeometry packTriangleMeshDesc(const NxTriangleMeshDesc &desc)
{
    MeshGeometry g;
    g.points = packPoints(desc.points, desc.pointStrideBytes, desc.numVertices);
    g.triangles = packTriangles(desc.triangles, desc.triangleStrideBytes, desc.numTriangles,
                                desc.flags & NX_MF_16_BIT_INDICES,
                                desc.flags & NX_MF_FLIPNORMALS);
    return g;
}

std::string convexGeometryProblem(const MeshGeometry &g)
{
    std::string problem = arraysProblem(g);
    if (!problem.empty())
        return problem;
    NxU32 vertexCount = g.vertexCount(), triangleCount = g.triangleCount();
    if (vertexCount < 4 || vertexCount > MAX_CONVEX_VERTICES)
        return format("%u vertices; a hull has 4 to %u", vertexCount, MAX_CONVEX_VERTICES);
    // A closed surface of the sphere's kind made of triangles has exactly 2V - 4 of them;
    // anything else is several pieces or has a hole or handle.
    if (triangleCount != 2 * vertexCount - 4)
        return format("%u triangles over %u vertices; a closed hull has %u", triangleCount,
                      vertexCount, 2 * vertexCount - 4);
    problem = closedSurfaceProblem(g);
    if (!problem.empty())
        return problem;

    std::vector<bool> used(vertexCount, false);
    for (NxU32 i : g.triangles)
        used[i] = true;
    for (NxU32 i = 0; i < vertexCount; ++i)
        if (!used[i])
            return format("vertex %u is on no triangle", i);

    double extent = largestExtent(g);
    if (!(extent > 0))
        return "all vertices coincide";
    double width = HUGE_VAL, worstBulge = 0;
    NxU32 worstTriangle = 0;
    for (NxU32 t = 0; t < triangleCount; ++t) {
        Vec a = vertex(g, g.triangles[3 * t]);
        Vec n = (vertex(g, g.triangles[3 * t + 1]) - a).cross(vertex(g, g.triangles[3 * t + 2]) - a);
        double length = std::sqrt(n.dot(n));
        if (!(length > 1e-12 * extent * extent))
            continue; // a sliver has no reliable plane; its neighbours bound the hull
        double front = 0, back = 0;
        for (NxU32 i = 0; i < vertexCount; ++i) {
            double d = n.dot(vertex(g, i) - a) / length;
            front = std::max(front, d);
            back = std::max(back, -d);
        }
        if (front > worstBulge) {
            worstBulge = front;
            worstTriangle = t;
        }
        width = std::min(width, back);
    }
    // Closed and consistently wound, the surface encloses its volume with the sign of its
    // winding.
    if (enclosedVolume(g) < 0)
        return "the hull is wound inward";
    if (!(width > FLAT_WIDTH * extent))
        return format("the hull is flat (%g thick across %g)", width == HUGE_VAL ? 0 : width,
                      extent);
    if (worstBulge > CONVEX_TOLERANCE * extent)
        return format("the hull is not convex at triangle %u", worstTriangle);
    // The volume is handed on as a float, and mass follows from it: it must be a normal one.
    double volume = enclosedVolume(g);
    if (!std::isnormal(float(volume)))
        return format("the hull's volume %g is out of a float's range", volume);
    return "";
}

std::string triangleMeshGeometryProblem(const MeshGeometry &g)
{
    std::string problem = arraysProblem(g);
    if (!problem.empty())
        return problem;
    if (g.vertexCount() > MAX_MESH_VERTICES)
        return format("%u vertices, more than the %u allowed", g.vertexCount(),
                      MAX_MESH_VERTICES);
    if (g.triangleCount() < 1 || g.triangleCount() > MAX_MESH_TRIANGLES)
        return format("%u triangles; a mesh has 1 to %u", g.triangleCount(),
                      MAX_MESH_TRIANGLES);
    return "";
}

double enclosedVolume(const MeshGeometry &g)
{
    if (g.points.empty())
        return 0;
    // Tetrahedra from the first vertex rather than the origin: less cancellation far away.
    Vec origin = vertex(g, 0);
    double sixTimes = 0;
    for (size_t t = 0; t + 2 < g.triangles.size(); t += 3) {
        Vec a = vertex(g, g.triangles[t]) - origin;
        Vec b = vertex(g, g.triangles[t + 1]) - origin;
        Vec c = vertex(g, g.triangles[t + 2]) - origin;
        sixTimes += a.dot(b.cross(c));
    }
    return sixTimes / 6;
}

void writeConvexMesh(const MeshGeometry &geometry, NxStream &stream)
{
    writeMesh(CONVEX_TAG, geometry, stream);
}

void writeTriangleMesh(const MeshGeometry &geometry, NxStream &stream)
{
    writeMesh(TRIANGLE_TAG, geometry, stream);
}

namespace {

// Both descriptors get the packed arrays: stride 12, 32-bit indices, no flags.
template <class Desc>
void describePacked(const MeshGeometry &mesh, Desc &desc)
{
    desc.numVertices = mesh.vertexCount();
    desc.numTriangles = mesh.triangleCount();
    desc.pointStrideBytes = 3 * sizeof(float);
    desc.triangleStrideBytes = 3 * sizeof(NxU32);
    desc.points = mesh.points.data();
    desc.triangles = mesh.triangles.data();
    desc.flags = 0;
}

} // namespace

ConvexMesh::ConvexMesh(MeshGeometry geometry)
    : mesh(std::move(geometry)), meshVolume(float(enclosedVolume(mesh)))
{
}

bool ConvexMesh::saveToDesc(NxConvexMeshDesc &desc) const
{
    describePacked(mesh, desc);
    return true;
}

bool TriangleMesh::saveToDesc(NxTriangleMeshDesc &desc) const
{
    describePacked(mesh, desc);
    // The cooked mesh keeps no per-triangle materials and is never a height field.
    desc.materialIndexStride = 0;
    desc.materialIndices = nullptr;
    desc.heightFieldVerticalAxis = NX_NOT_HEIGHTFIELD;
    desc.heightFieldVerticalExtent = 0;
    return true;
}

namespace {

// Reads a header of the expected kind, the geometry, and checks it as that kind of mesh.
template <class Mesh>
std::unique_ptr<Mesh> readMesh(const NxStream &stream, const char (&tag)[4],
                               const char (&otherTag)[4], const char *kind, const char *otherKind,
                               NxU32 maxVertices, NxU32 maxTriangles,
                               std::string (*problemOf)(const MeshGeometry &))
{
    NxU32 vertexCount = 0, triangleCount = 0;
    if (!readHeader(stream, tag, otherTag, kind, otherKind, maxVertices, maxTriangles, vertexCount,
                    triangleCount))
        return nullptr;
    MeshGeometry g;
    if (!readGeometry(stream, kind, vertexCount, triangleCount, g))
        return nullptr;
    std::string problem = problemOf(g);
    if (!problem.empty()) {
        refuse(kind, problem);
        return nullptr;
    }
    return std::make_unique<Mesh>(std::move(g));
}

} // namespace

std::unique_ptr<ConvexMesh> readConvexMesh(const NxStream &stream)
{
    return readMesh<ConvexMesh>(stream, CONVEX_TAG, TRIANGLE_TAG, "convex mesh", "triangle mesh",
                                MAX_CONVEX_VERTICES, MAX_CONVEX_TRIANGLES, convexGeometryProblem);
}

std::unique_ptr<TriangleMesh> readTriangleMesh(const NxStream &stream)
{
    return readMesh<TriangleMesh>(stream, TRIANGLE_TAG, CONVEX_TAG, "triangle mesh", "convex mesh",
                                  MAX_MESH_VERTICES, MAX_MESH_TRIANGLES, triangleMeshGeometryProblem);
}

} // namespace nx

bool NxConvexMeshDesc::isValid() const
{
    return nx::convexDescProblem(*this).empty();
}

bool NxTriangleMeshDesc::isValid() const
{
    return nx::triangleMeshDescProblem(*this).empty();
}

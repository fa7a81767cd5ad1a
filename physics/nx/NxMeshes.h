// Inside the layer: the SDK's mesh objects and the reading and writing of cooked bytes.
// Cooking writes, NxPhysicsSDK::createConvexMesh / createTriangleMesh read, the collision
// shapes take their geometry from the mesh objects.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "physics/nx/NxMeshDesc.h"
#include "physics/nx/NxStream.h"

namespace nx {

// Limits shared by cooking and reading, so that whatever cooks also reads back. A hull of n
// vertices has at most 2n - 4 triangles. The triangle-mesh limits keep a hostile count from
// claiming gigabytes (2^24 triangles are 192 MiB of indices).
const NxU32 MAX_CONVEX_VERTICES = 256;
const NxU32 MAX_CONVEX_TRIANGLES = 2 * MAX_CONVEX_VERTICES - 4;
const NxU32 MAX_MESH_VERTICES = 1u << 24;
const NxU32 MAX_MESH_TRIANGLES = 1u << 24;

/// Packed geometry: 3 floats per vertex, 3 indices per triangle.
struct MeshGeometry {
    std::vector<float> points;
    std::vector<NxU32> triangles;

    NxU32 vertexCount() const { return NxU32(points.size() / 3); }
    NxU32 triangleCount() const { return NxU32(triangles.size() / 3); }
};

class ConvexMesh : public NxConvexMesh {
public:
    explicit ConvexMesh(MeshGeometry geometry);
    ~ConvexMesh() override = default;

    bool saveToDesc(NxConvexMeshDesc &desc) const override;
    NxU32 getReferenceCount() override { return references; }

    const MeshGeometry &geometry() const { return mesh; }
    float volume() const { return meshVolume; } ///< cubic world units, from the triangles

    NxU32 references = 0; ///< shapes using the mesh

private:
    MeshGeometry mesh;
    float meshVolume = 0;
};

class TriangleMesh : public NxTriangleMesh {
public:
    explicit TriangleMesh(MeshGeometry geometry) : mesh(std::move(geometry)) {}
    ~TriangleMesh() override = default;

    bool saveToDesc(NxTriangleMeshDesc &desc) const override;
    NxU32 getReferenceCount() override { return references; }

    const MeshGeometry &geometry() const { return mesh; }

    NxU32 references = 0;

private:
    MeshGeometry mesh;
};

// What is wrong with a descriptor, in words; empty when cooking can use it. Every point must be
// finite and every index must name a point.
std::string convexDescProblem(const NxConvexMeshDesc &desc);
std::string triangleMeshDescProblem(const NxTriangleMeshDesc &desc);

// A descriptor's points and triangles packed (strides and 16-bit indices undone, the winding
// reversed when the flip flag is set). Only for a descriptor without problems; a convex
// descriptor that computes its hull gives its points only.
MeshGeometry packConvexDesc(const NxConvexMeshDesc &desc);
MeshGeometry packTriangleMeshDesc(const NxTriangleMeshDesc &desc);

// What keeps packed geometry from being a cooked mesh of that kind, in words; empty when it is
// one. A convex mesh must be a closed, convex, outward-wound hull of 4 to 256 vertices, all of
// them used, that is not flat and whose volume a float holds; a triangle mesh must have finite
// points and indices in range.
std::string convexGeometryProblem(const MeshGeometry &geometry);
std::string triangleMeshGeometryProblem(const MeshGeometry &geometry);

// Volume enclosed by closed outward triangles (cubic world units).
double enclosedVolume(const MeshGeometry &geometry);

// The cooked byte format: a 4-byte tag ("FCVX" or "FTRI"), the format version, the vertex and
// triangle counts as dwords, then the points as floats and the indices as dwords, all in native
// byte order. Write only geometry that has no problem.
void writeConvexMesh(const MeshGeometry &geometry, NxStream &stream);
void writeTriangleMesh(const MeshGeometry &geometry, NxStream &stream);

// Cooked bytes back into a mesh; null, with a message on standard error, for bytes that are
// not a complete and consistent cooked mesh of that kind.
std::unique_ptr<ConvexMesh> readConvexMesh(const NxStream &stream);
std::unique_ptr<TriangleMesh> readTriangleMesh(const NxStream &stream);

} // namespace nx

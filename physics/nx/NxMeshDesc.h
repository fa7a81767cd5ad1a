// Mesh descriptors and the cooked mesh objects. Points are float triples, triangles are
// index triples; the strides say how far apart consecutive entries lie, in bytes.
#pragma once

#include "physics/nx/NxFoundation.h"

enum NxConvexFlags {
    NX_CF_FLIPNORMALS = (1 << 0),
    NX_CF_16_BIT_INDICES = (1 << 1),
    NX_CF_COMPUTE_CONVEX = (1 << 2), ///< compute the hull of the points; triangles are ignored
    NX_CF_INFLATE_CONVEX = (1 << 3),
    NX_CF_USE_LEGACY_COOKER = (1 << 4),
    NX_CF_USE_UNCOMPRESSED_NORMALS = (1 << 5),
};

enum NxMeshFlags {
    NX_MF_FLIPNORMALS = (1 << 0),
    NX_MF_16_BIT_INDICES = (1 << 1),
    NX_MF_HARDWARE_MESH = (1 << 2),
};

enum NxHeightFieldAxis {
    NX_X = 0,
    NX_Y = 1,
    NX_Z = 2,
    NX_NOT_HEIGHTFIELD = 0xff,
};

enum NxMeshPagingMode {
    NX_MESH_PAGING_MANUAL,
    NX_MESH_PAGING_FALLBACK,
    NX_MESH_PAGING_AUTO,
};

/// A convex mesh as points and (after cooking or saveToDesc) counter-clockwise outward
/// triangles. Limits: at most 256 hull vertices.
class NxConvexMeshDesc {
public:
    NxU32 numVertices = 0;
    NxU32 numTriangles = 0;
    NxU32 pointStrideBytes = 0;    ///< bytes between consecutive points
    NxU32 triangleStrideBytes = 0; ///< bytes between consecutive triangles
    const void *points = nullptr;
    const void *triangles = nullptr;
    NxU32 flags = 0; ///< NxConvexFlags

    void setToDefault() { *this = NxConvexMeshDesc(); }
    bool isValid() const;
};

/// A triangle soup for a static triangle-mesh shape.
class NxTriangleMeshDesc {
public:
    NxU32 numVertices = 0;
    NxU32 numTriangles = 0;
    NxU32 pointStrideBytes = 0;
    NxU32 triangleStrideBytes = 0;
    const void *points = nullptr;
    const void *triangles = nullptr;
    NxU32 flags = 0; ///< NxMeshFlags
    NxU32 materialIndexStride = 0;
    const void *materialIndices = nullptr;
    NxU32 heightFieldVerticalAxis = NX_NOT_HEIGHTFIELD; ///< NxHeightFieldAxis
    NxReal heightFieldVerticalExtent = 0;
    NxReal convexEdgeThreshold = 0.001f;

    void setToDefault() { *this = NxTriangleMeshDesc(); }
    bool isValid() const;
};

/// A cooked convex mesh owned by the SDK. saveToDesc fills the descriptor with packed
/// arrays (stride 12, 32-bit indices) that stay valid while the mesh exists.
class NxConvexMesh {
public:
    virtual bool saveToDesc(NxConvexMeshDesc &desc) const = 0;
    virtual NxU32 getReferenceCount() = 0;

protected:
    virtual ~NxConvexMesh() {}
};

class NxTriangleMesh {
public:
    virtual bool saveToDesc(NxTriangleMeshDesc &desc) const = 0;
    virtual NxU32 getReferenceCount() = 0;

protected:
    virtual ~NxTriangleMesh() {}
};

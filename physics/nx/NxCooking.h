// Cooking: turns mesh descriptors into bytes that NxPhysicsSDK::createConvexMesh and
// createTriangleMesh read back. The bytes are this layer's own versioned format.
#pragma once

#include "physics/nx/NxMeshDesc.h"
#include "physics/nx/NxStream.h"

class NxUserAllocator;
class NxUserOutputStream;

bool NxInitCooking(NxUserAllocator *allocator = nullptr, NxUserOutputStream *outputStream = nullptr);
void NxCloseCooking();
// With NX_CF_COMPUTE_CONVEX the hull of the points is cooked (at most 256 vertices);
// false for fewer than four points, flat or degenerate point sets, or an invalid descriptor.
bool NxCookConvexMesh(const NxConvexMeshDesc &desc, NxStream &stream);
// False for an invalid descriptor (an index outside the points among others).
bool NxCookTriangleMesh(const NxTriangleMeshDesc &desc, NxStream &stream);

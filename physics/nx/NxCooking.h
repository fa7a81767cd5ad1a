// Cooking: turns mesh descriptors into bytes that NxPhysicsSDK::createConvexMesh and
// createTriangleMesh read back. The bytes are this layer's own versioned format.
#pragma once

#include "physics/nx/NxMeshDesc.h"
#include "physics/nx/NxStream.h"

class NxUserAllocator;
class NxUserOutputStream;

bool NxInitCooking(NxUserAllocator *allocator = nullptr, NxUserOutputStream *outputStream = nullptr);
void NxCloseCooking();
// With NX_CF_COMPUTE_CONVEX the hull of the points is cooked: any number of points up to 2^24
// (a whole model), duplicates and points inside allowed. The tolerance is 1e-5 of the points'
// largest extent (world units): a point that close to the hull counts as on it and does not
// become a vertex. The hull's vertices are input points, unrounded; its faces are built with
// exact side tests, so they are convex in the stored coordinates and the cooked mesh always
// reads back. A hull of more than 255 vertices is reduced to 255 by building it from the point
// farthest outside first (the first tetrahedron spans the cloud), which keeps the points that
// hold the most volume: a noisy 100,000-point scan keeps about 98% of its hull's volume.
// False, with the reason on standard error, for fewer than four points, points that coincide
// or lie on one line or in one plane within the tolerance, or an invalid descriptor.
// Without the flag the given triangles must already form such a hull.
bool NxCookConvexMesh(const NxConvexMeshDesc &desc, NxStream &stream);
// False for an invalid descriptor (an index outside the points among others).
bool NxCookTriangleMesh(const NxTriangleMeshDesc &desc, NxStream &stream);

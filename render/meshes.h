// Draws convex, triangle-mesh and wheel shapes: meshes as flat-shaded triangles with one normal
// per triangle, wheels with the unit cylinder.
#pragma once

#include "physics/nx/NxPhysics.h"

void drawConvexShape(NxShape *shape);
// Draws the mesh that the shape's userData (an NxTriangleMeshDesc) describes; nothing when the
// shape has no user data.
void drawTriangleMeshShape(NxShape *shape);
void drawWheelShape(NxShape *shape);

// Draws count triangles, given as index triples into packed float triples, in the current
// model-view frame, with each triangle's face normal.
void drawFlatTriangles(int count, const NxU32 *indices, const float *points);

// The drawing every shape kind shares: the pose matrix, the unit cube, sphere and cylinder, and
// the plane, box, sphere and capsule shapes built from them. Knows nothing of actors or scenes.
#pragma once

#include "physics/nx/NxPhysics.h"

// Constant geometry. Interleaved tables hold per vertex a position (x, y, z) followed by a
// normal (nx, ny, nz): 6 floats, 24 bytes. Everything winds counter-clockwise seen from
// outside, as back-face culling expects.
extern const float gPlaneQuad[6 * 6];       ///< unit square in the XZ plane, facing +Y
extern const float gCubeNormals[6][3];      ///< one normal per cube face
extern const NxI32 gCubeFaces[6][4];        ///< corner indices of each cube face
extern const float gCylinderSide[26 * 6];   ///< triangle strip around the unit cylinder (axis Z, z 0..1)
extern const float gCylinderEndCap[36 * 6]; ///< 12 triangles in the plane z = 1
extern const float gCylinderBaseCap[36 * 6]; ///< 12 triangles in the plane z = 0

// Multiplies the pose (orientation stored row by row, position in world units) onto the
// current OpenGL matrix.
void multiplyPoseMatrix(const NxVec3 &position, const NxMat33 &orientation);

// How far below its plane a plane shape's square lies, world units: shadows and the grid in
// the plane stay on top of it.
extern const float PLANE_SQUARE_DROP;

// The plane that drawPlaneShape draws its square in, as normal . x = offset with the normal of
// unit length. False for a plane without a direction, which draws nothing.
bool planeSquare(NxShape *shape, NxVec3 &normal, float &offset);

// Shapes at their world pose, in the current colour. The plane sets its own unlit colour and
// leaves white behind.
void drawPlaneShape(NxShape *shape);
void drawBoxShape(NxShape *shape);
void drawSphereShape(NxShape *shape);
void drawCapsuleShape(NxShape *shape);

void drawPlaneQuad();
void drawUnitCube(float edge);
// Radius 1, 12 slices and 12 stacks, from a display list kept for each GLUT window (each has
// its own GL context), so a second window or a window made again gets a list of its own.
void drawUnitSphere();
void drawUnitCylinder();

// Draws every actor of the scene, shape by shape, in the colour of its motion state, plus the
// ground square and its line grid; also the unit primitives that all shape drawing shares.
#pragma once

#include "physics/nx/NxPhysics.h"

extern const NxI32 gGridSize; ///< half-extent of the ground grid, world units

// Constant geometry. Interleaved tables hold per vertex a position (x, y, z) followed by a
// normal (nx, ny, nz): 6 floats, 24 bytes. Everything winds counter-clockwise seen from
// outside, as back-face culling expects.
extern const float gPlaneQuad[6 * 6];       ///< unit square in the XZ plane, facing +Y
extern const float gCubeNormals[6][3];      ///< one normal per cube face
extern const NxI32 gCubeFaces[6][4];        ///< corner indices of each cube face
extern const float gCylinderSide[26 * 6];   ///< triangle strip around the unit cylinder (axis Z, z 0..1)
extern const float gCylinderEndCap[36 * 6]; ///< 12 triangles in the plane z = 1
extern const float gCylinderBaseCap[36 * 6]; ///< 12 triangles in the plane z = 0

// The per-frame pass over every actor of gScene, with shadows and the ground grid. Expects the
// camera transform in the model-view matrix and lighting on; leaves lighting on.
void drawAllActors();
void drawActorShapes(NxActor *actor);
void drawShapeByType(NxShape *shape);

// Multiplies the pose (orientation stored row by row, position in world units) onto the
// current OpenGL matrix.
void multiplyPoseMatrix(const NxVec3 &position, const NxMat33 &orientation);

void drawPlaneShape(NxShape *shape);
void drawBoxShape(NxShape *shape);
void drawSphereShape(NxShape *shape);
void drawCapsuleShape(NxShape *shape);

void drawPlaneQuad();
void drawUnitCube(float edge);
void drawUnitSphere();
void drawUnitCylinder();
void drawGroundGrid(int halfExtent);

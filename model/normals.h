// Corner normals computed for faces that name none: smooth across shallow edges, flat across
// sharp ones, stored as if the file had given them.
#pragma once

#include "model/model.h"

// Faces meeting at a vertex at less than this angle share a smooth normal there (degrees): a
// sphere reads smooth, a cube keeps its faces.
const float SMOOTH_ANGLE = 60.0f;

// Gives every face of mesh without normal numbers one normal per corner: the average of the
// normals of the faces around that corner's vertex whose angle to this face's normal is under
// maxAngle (degrees), the face's own normal when no other is. The normals are appended to
// mesh->normals (equal ones of one vertex stored once) and the faces' normalIndex names them.
// A face with fewer than 3 corners, no area or a vertex outside the mesh gets (0, 0, 0).
// Faces that name normals keep theirs. Returns the number of faces given normals.
// The time grows as the corners times their logarithm, however many faces share a vertex. For
// that, where many hundreds of faces whose normals point every way meet at one vertex (as only
// made-up or hostile models have them), a face whose angle to the corner's face is within a few
// degrees of maxAngle may count on either side.
size_t computeNormals(MESH *mesh, float maxAngle = SMOOTH_ANGLE);
// computeNormals on every mesh of the model; hasNormals is left as the file set it.
size_t computeObjectNormals(OBJ *model, float maxAngle = SMOOTH_ANGLE);

// The corner normals computed the direct way, every corner summing over every face around its
// vertex: quadratic in the faces around a vertex, kept as the reference that computeNormals must
// agree with.
#pragma once

#include <cstddef>

#include "model/model.h"

// Same contract as computeNormals (maxAngle in degrees).
size_t computeNormalsByPairs(MESH *mesh, float maxAngle);

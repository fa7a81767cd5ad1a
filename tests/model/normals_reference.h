// The corner normals computed the direct way, every corner summing over every face around its
// vertex: quadratic in the faces around a vertex, kept as the reference that CalculaNormais must
// agree with.
#pragma once

#include <cstddef>

#include "model/model.h"

// Same contract as CalculaNormais (maxAngle in degrees).
size_t CalculaNormaisPorPares(MESH *mesh, float maxAngle);

// The transforms of glTF nodes: each node's own matrix from its matrix or its translation,
// rotation and scale, and what normals are turned by. Private to the glTF reader.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/gltf_tinygltf.h"

namespace gltfreading {

namespace tg = fortress_tinygltf;

// A reason to refuse the model, thrown from deep in the checks and caught once in readGltf.
struct Refusal {
    std::string reason;
};

[[noreturn]] inline void refuse(std::string reason)
{
    throw Refusal{std::move(reason)};
}

// Column-major 4 x 4, as glTF writes matrices.
struct Matrix {
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

Matrix multiply(const Matrix &a, const Matrix &b);
// The node's own transform: its matrix, else translation * rotation * scale; refuses numbers
// that are not finite, a matrix that is not 16 numbers and a rotation of length 0.
Matrix localMatrix(const tg::Node &node, int index);

// What the normals of a mesh under m are multiplied by: the cofactors of m's upper 3 x 3 (the
// inverse transposed, times the determinant, so a scale of 0 needs no division), and whether
// m mirrors (faces then wind the other way).
struct NormalMatrix {
    double n[9];
    bool mirrors;
};

NormalMatrix normalMatrixOf(const Matrix &t);

} // namespace gltfreading

// Node transforms of the glTF reader.
#include "model/gltf_nodes.h"

#include <algorithm>
#include <cmath>

namespace gltfreading {

// The product applies b first, then a: with a moving by 1 along x and b scaling by 2, x = 1
// becomes 3. Element (row, column) lies at column * 4 + row.
Matrix multiply(const Matrix &a, const Matrix &b)
{
    Matrix r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = sum;
        }
    return r;
}

namespace {

bool finite(const std::vector<double> &values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

} // namespace

// Builds the matrix in place, starting from the identity, so a part the node does not give leaves
// its share unchanged. The index serves only the messages.
Matrix localMatrix(const tg::Node &node, int index)
{
    const std::string which = "node " + std::to_string(index);
    Matrix t;
    // A matrix, when given, wins: translation, rotation and scale are then not even checked.
    if (!node.matrix.empty()) {
        if (node.matrix.size() != 16)
            refuse(which + " has a matrix of " + std::to_string(node.matrix.size()) +
                   " numbers, not 16");
        if (!finite(node.matrix))
            refuse(which + " has a matrix with a number that is not finite");
        std::copy(node.matrix.begin(), node.matrix.end(), t.m);
        return t;
    }
    if ((!node.translation.empty() && node.translation.size() != 3) ||
        (!node.rotation.empty() && node.rotation.size() != 4) ||
        (!node.scale.empty() && node.scale.size() != 3))
        refuse(which + " has a translation, rotation or scale of the wrong size");
    if (!finite(node.translation) || !finite(node.rotation) || !finite(node.scale))
        refuse(which + " has a translation, rotation or scale that is not finite");
    if (node.rotation.size() == 4) {
        double x = node.rotation[0], y = node.rotation[1], z = node.rotation[2],
               w = node.rotation[3];
        const double length = std::sqrt(x * x + y * y + z * z + w * w);
        // Finite components can still have squares that overflow to infinity or vanish to 0, so
        // the length is tested too before dividing by it.
        if (!(length > 0) || !std::isfinite(length))
            refuse(which + " has a rotation of length 0");
        x /= length, y /= length, z /= length, w /= length;
        // Listed column by column. A quarter turn about z has z = w = 0.707, so the first column
        // is (0, 1, 0): x turns to y.
        const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w),
                             2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                             2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)};
        for (int c = 0; c < 3; ++c)
            for (int row = 0; row < 3; ++row)
                t.m[c * 4 + row] = r[c * 3 + row];
    }
    // Scaling whole columns puts the scale before the rotation, along the node's own axes.
    if (node.scale.size() == 3)
        for (int c = 0; c < 3; ++c)
            for (int row = 0; row < 3; ++row)
                t.m[c * 4 + row] *= node.scale[c];
    // Written last into the fourth column, so neither rotation nor scale changes it.
    if (node.translation.size() == 3)
        for (int row = 0; row < 3; ++row)
            t.m[12 + row] = node.translation[row];
    return t;
}

NormalMatrix normalMatrixOf(const Matrix &t)
{
    auto a = [&t](int row, int col) { return t.m[col * 4 + row]; };
    NormalMatrix r;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            // Taking the next two rows and columns cyclically gives each cofactor its sign without
            // a separate factor of -1.
            const int r1 = (row + 1) % 3, r2 = (row + 2) % 3, c1 = (col + 1) % 3,
                      c2 = (col + 2) % 3;
            r.n[row * 3 + col] = a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1);
        }
    // Expands along the first row with the cofactors just found. A scale of (-1, 1, 1) gives -1, a
    // mirror; a flattened mesh gives 0 and counts as not mirrored.
    const double det = a(0, 0) * r.n[0] + a(0, 1) * r.n[1] + a(0, 2) * r.n[2];
    r.mirrors = det < 0;
    return r;
}

} // namespace gltfreading

// Value types of the engine layer: scalars, vectors, matrices, quaternions and planes.
// Matrices are stored row by row; NxMat34 is an orientation plus a translation.
#pragma once

#include <cmath>
#include <cstdint>

typedef std::uint8_t NxU8;
typedef std::uint16_t NxU16;
// Cooked meshes store their counts and triangle indices as raw values of this type, so its width
// is part of that byte format.
typedef std::uint32_t NxU32;
typedef std::int32_t NxI32;
typedef float NxF32;
typedef double NxF64;
typedef float NxReal;

const NxF32 NxPi = 3.14159265358979f;

class NxVec3 {
public:
    // The index operators and get() treat these as an array of three, so they must stay adjacent
    // and in this order.
    NxReal x = 0, y = 0, z = 0;

    NxVec3() = default;
    NxVec3(NxReal a, NxReal b, NxReal c) : x(a), y(b), z(c) {}
    explicit NxVec3(const NxReal v[3]) : x(v[0]), y(v[1]), z(v[2]) {}

    void set(NxReal a, NxReal b, NxReal c) { x = a; y = b; z = c; }
    void zero() { x = y = z = 0; }
    // Nothing checks i; it must be 0 to 2.
    NxReal operator[](int i) const { return (&x)[i]; }
    NxReal &operator[](int i) { return (&x)[i]; }
    const NxReal *get() const { return &x; }

    NxVec3 operator+(const NxVec3 &v) const { return NxVec3(x + v.x, y + v.y, z + v.z); }
    NxVec3 operator-(const NxVec3 &v) const { return NxVec3(x - v.x, y - v.y, z - v.z); }
    NxVec3 operator-() const { return NxVec3(-x, -y, -z); }
    NxVec3 operator*(NxReal s) const { return NxVec3(x * s, y * s, z * s); }
    NxVec3 operator/(NxReal s) const { return NxVec3(x / s, y / s, z / s); }
    NxVec3 &operator+=(const NxVec3 &v) { x += v.x; y += v.y; z += v.z; return *this; }
    NxVec3 &operator-=(const NxVec3 &v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    NxVec3 &operator*=(NxReal s) { x *= s; y *= s; z *= s; return *this; }
    // Exact comparison with no tolerance; a vector holding NaN is unequal even to itself.
    bool operator==(const NxVec3 &v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const NxVec3 &v) const { return !(*this == v); }

    NxReal dot(const NxVec3 &v) const { return x * v.x + y * v.y + z * v.z; }
    NxVec3 cross(const NxVec3 &v) const
    {
        // Right-handed: x cross y gives z, and swapping the operands flips the sign.
        return NxVec3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
    }
    NxReal magnitude() const { return std::sqrt(dot(*this)); }
    NxReal magnitudeSquared() const { return dot(*this); }
    // Scales to unit length and returns the old length; a zero vector stays zero.
    NxReal normalize()
    {
        NxReal m = magnitude();
        // Without this test a zero vector would be divided by zero and become NaN.
        if (m > 0) {
            x /= m; y /= m; z /= m;
        }
        return m;
    }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
};

inline NxVec3 operator*(NxReal s, const NxVec3 &v) { return v * s; }

class NxQuat {
public:
    NxReal x = 0, y = 0, z = 0, w = 1; ///< imaginary part x, y, z and real part w

    NxQuat() = default;
    // Stores v as the imaginary part unchanged; to build a rotation from an axis and an angle use
    // fromAngleAxis.
    NxQuat(const NxVec3 &v, NxReal real) : x(v.x), y(v.y), z(v.z), w(real) {}

    void id() { x = y = z = 0; w = 1; }
    // Rotation of angleDegrees about axis (normalised here).
    void fromAngleAxis(NxReal angleDegrees, const NxVec3 &axis)
    {
        NxVec3 a = axis;
        a.normalize();
        // Half the angle in radians, hence 360 and not 180: 90 degrees gives pi / 4, so s and w
        // are both about 0.7071. A zero axis leaves only w, which fromQuat turns into the
        // identity.
        NxReal half = angleDegrees * NxPi / 360.0f;
        NxReal s = std::sin(half);
        x = a.x * s; y = a.y * s; z = a.z * s;
        w = std::cos(half);
    }
    void setXYZW(NxReal qx, NxReal qy, NxReal qz, NxReal qw) { x = qx; y = qy; z = qz; w = qw; }
};

class NxMat33 {
public:
    NxReal m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; ///< m[row][column]

    NxMat33() = default;

    void id() { *this = NxMat33(); }
    void zero()
    {
        for (auto &row : m)
            row[0] = row[1] = row[2] = 0;
    }
    NxReal operator()(int row, int column) const { return m[row][column]; }
    NxReal &operator()(int row, int column) { return m[row][column]; }

    NxVec3 getRow(int r) const { return NxVec3(m[r][0], m[r][1], m[r][2]); }
    NxVec3 getColumn(int c) const { return NxVec3(m[0][c], m[1][c], m[2][c]); }
    void setRow(int r, const NxVec3 &v) { m[r][0] = v.x; m[r][1] = v.y; m[r][2] = v.z; }
    void setColumn(int c, const NxVec3 &v) { m[0][c] = v.x; m[1][c] = v.y; m[2][c] = v.z; }

    // Needs a unit quaternion, since nothing is normalised here. For 90 degrees about z, z = w =
    // 0.7071 makes zz and wz 0.5, so m[0][0] is 0 and m[1][0] is 1: the x axis turns onto y.
    void fromQuat(const NxQuat &q)
    {
        NxReal xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
        NxReal xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
        NxReal wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
        m[0][0] = 1 - 2 * (yy + zz); m[0][1] = 2 * (xy - wz);     m[0][2] = 2 * (xz + wy);
        m[1][0] = 2 * (xy + wz);     m[1][1] = 1 - 2 * (xx + zz); m[1][2] = 2 * (yz - wx);
        m[2][0] = 2 * (xz - wy);     m[2][1] = 2 * (yz + wx);     m[2][2] = 1 - 2 * (xx + yy);
    }
    NxQuat toQuat() const;

    // Vectors are columns, multiplied from the right, so the matrix's columns are the images of
    // the three axes.
    NxVec3 operator*(const NxVec3 &v) const
    {
        return NxVec3(getRow(0).dot(v), getRow(1).dot(v), getRow(2).dot(v));
    }
    // The product applies b first, then this matrix. The sum is built in a separate r, so both
    // operands may be the same object.
    NxMat33 operator*(const NxMat33 &b) const
    {
        NxMat33 r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j];
        return r;
    }
    // For a pure rotation this is also the inverse; with scale or shear it is not.
    NxMat33 transposed() const
    {
        NxMat33 r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r.m[i][j] = m[j][i];
        return r;
    }
    // Writes the rows as the three columns of a column-major 3x3 (OpenGL order).
    void getColumnMajor(NxReal out[9]) const
    {
        // The transposition happens in the index: m[1][0] lands in out[1] and m[0][1] in out[3].
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                out[3 * c + r] = m[r][c];
    }
};

class NxMat34 {
public:
    NxMat33 M; ///< orientation
    NxVec3 t;  ///< translation, world units

    NxMat34() = default;
    NxMat34(const NxMat33 &rot, const NxVec3 &trans) : M(rot), t(trans) {}

    void id() { M.id(); t.zero(); }
    // Rotates first, then translates; a direction should be multiplied by M alone, or it would
    // pick up t.
    NxVec3 operator*(const NxVec3 &v) const { return M * v + t; }
    // Composes so that (A * B) * v equals A * (B * v): b's translation is rotated by M before t is
    // added. With M a 90 degree turn about z, t = (5, 0, 0) and b.t = (1, 0, 0), the result's
    // translation is (5, 1, 0).
    NxMat34 operator*(const NxMat34 &b) const { return NxMat34(M * b.M, M * b.t + t); }
    // The 4x4 transform in OpenGL's column-major order: orientation upper left, translation
    // in elements 12 to 14, 3, 7 and 11 zero, 15 one.
    void getColumnMajor44(NxReal out[16]) const
    {
        for (int c = 0; c < 3; ++c) {
            for (int r = 0; r < 3; ++r)
                out[4 * c + r] = M.m[r][c];
            out[4 * c + 3] = 0;
        }
        out[12] = t.x; out[13] = t.y; out[14] = t.z; out[15] = 1;
    }
};

class NxPlane {
public:
    NxVec3 normal{0, 1, 0}; ///< unit normal
    NxReal d = 0;           ///< points x on the plane satisfy normal . x = d

    NxPlane() = default;
    NxPlane(const NxVec3 &n, NxReal dist) : normal(n), d(dist) {}
    // Signed: positive on the side the normal points to. d is subtracted, not added: normal (0, 1,
    // 0) with d = 2 puts the point (0, 5, 0) at 3. The result is a length only while the normal is
    // a unit vector.
    NxReal distance(const NxVec3 &p) const { return normal.dot(p) - d; }
};

class NxSphere {
public:
    NxVec3 center;
    NxReal radius = 0;
};

class NxBounds3 {
public:
    // Both corners start at the origin, so a default box is a single point there, not an empty box
    // that can be grown from nothing.
    NxVec3 min, max;
};

// Expects a pure rotation matrix. Each branch takes one component from the diagonal and divides by
// s, four times that component. The choice of branch keeps that component at least about 0.5 in
// size, so s stays near 2 or above and the divisions are stable. q and -q are the same rotation;
// the component taken from the diagonal comes out positive.
inline NxQuat NxMat33::toQuat() const
{
    NxQuat q;
    NxReal trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0) {
        // trace + 1 equals 4 w squared. For 90 degrees about z the trace is 1, s is 2.828, and w
        // and z are both 0.7071.
        NxReal s = std::sqrt(trace + 1) * 2;
        q.w = 0.25f * s;
        q.x = (m[2][1] - m[1][2]) / s;
        q.y = (m[0][2] - m[2][0]) / s;
        q.z = (m[1][0] - m[0][1]) / s;
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        // Here x is the largest imaginary component. A half turn about x has the diagonal (1, -1,
        // -1): trace + 1 is 0 and would give a zero divisor above, while this root gives s = 4, x
        // = 1 and w = 0.
        NxReal s = std::sqrt(1 + m[0][0] - m[1][1] - m[2][2]) * 2;
        q.w = (m[2][1] - m[1][2]) / s;
        q.x = 0.25f * s;
        q.y = (m[0][1] + m[1][0]) / s;
        q.z = (m[0][2] + m[2][0]) / s;
    } else if (m[1][1] > m[2][2]) {
        NxReal s = std::sqrt(1 + m[1][1] - m[0][0] - m[2][2]) * 2;
        q.w = (m[0][2] - m[2][0]) / s;
        q.x = (m[0][1] + m[1][0]) / s;
        q.y = 0.25f * s;
        q.z = (m[1][2] + m[2][1]) / s;
    } else {
        // Also takes ties that the strict comparisons above leave over, such as m[1][1] equal to
        // m[2][2] with m[0][0] smaller; either choice gives a usable divisor.
        NxReal s = std::sqrt(1 + m[2][2] - m[0][0] - m[1][1]) * 2;
        q.w = (m[1][0] - m[0][1]) / s;
        q.x = (m[0][2] + m[2][0]) / s;
        q.y = (m[1][2] + m[2][1]) / s;
        q.z = 0.25f * s;
    }
    return q;
}

/*
 * Implements the 4 × 4 matrix, quaternion and vector helpers the scene uses to place drawables,
 * aim the sky light and project its shadow box. Each function computes a new value from its
 * arguments alone. Builders start from Identity or a fresh Matrix and write only the elements
 * their formula needs. Multiply composes these matrices and TransformPoint applies one to a point.
 * LookAt relies on Cross, Length and Normalize, and EulerQuaternion produces the input that
 * QuaternionRotation turns into a matrix.
 */
#include "nodes/scene/SceneMath.h"

#include <cmath>

namespace SceneMath {

Matrix Identity() {
    Matrix m;
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
}

Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            float sum = 0.0f;
            // Row `row` of a dotted with column `col` of b. For example, r(0, 3) combines a's
            // first row with b's translation column.
            for (int k = 0; k < 4; ++k) sum += a.m[4 * row + k] * b.m[4 * k + col];
            r.m[4 * row + col] = sum;
        }
    }
    return r;
}

Matrix Translation(const Vec3& v) {
    Matrix m = Identity();
    // The translation sits in the last column (indices 3, 7 and 11) because points are column
    // vectors.
    m.m[3] = v.x;
    m.m[7] = v.y;
    m.m[11] = v.z;
    return m;
}

Matrix RotationX(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    Matrix m = Identity();
    // At angle π/2 (c = 0, s = 1) the point (0, 1, 0) maps to (0, 0, 1).
    m.m[5] = c;
    m.m[6] = -s;
    m.m[9] = s;
    m.m[10] = c;
    return m;
}

Matrix RotationY(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    Matrix m = Identity();
    m.m[0] = c;
    // At angle π/2 the point (1, 0, 0) maps to (0, 0, -1).
    m.m[2] = s;
    m.m[8] = -s;
    m.m[10] = c;
    return m;
}

Matrix RotationZ(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    Matrix m = Identity();
    m.m[0] = c;
    // At angle π/2 the point (1, 0, 0) maps to (0, 1, 0).
    m.m[1] = -s;
    m.m[4] = s;
    m.m[5] = c;
    return m;
}

Matrix Scaling(float factor) {
    Matrix m;
    // Scaling(2) doubles x, y and z while w stays 1.
    m.m[0] = m.m[5] = m.m[10] = factor;
    m.m[15] = 1.0f;
    return m;
}

Quaternion EulerQuaternion(const Vec3& angles) {
    // Half angles are used because a quaternion rotates by twice its angle.
    const float hx = angles.x * 0.5f, hy = angles.y * 0.5f, hz = angles.z * 0.5f;
    const float sx = std::sin(hx), cx = std::cos(hx);
    const float sy = std::sin(hy), cy = std::cos(hy);
    const float sz = std::sin(hz), cz = std::cos(hz);
    Quaternion q;
    // Zero angles give (1, 0, 0, 0), whose rotation is the identity.
    q.w = cx * cy * cz + sx * sy * sz;
    q.x = sx * cy * cz - cx * sy * sz;
    q.y = cx * sy * cz + sx * cy * sz;
    q.z = cx * cy * sz - sx * sy * cz;
    return q;
}

Matrix QuaternionRotation(const Quaternion& q) {
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    Matrix m = Identity();
    // In this form every element of the upper 3 × 3 scales with |q|², so a quaternion of length k
    // yields k² times the rotation.
    m.m[0] = w * w + x * x - y * y - z * z;
    m.m[1] = 2.0f * (x * y - w * z);
    m.m[2] = 2.0f * (x * z + w * y);
    m.m[4] = 2.0f * (x * y + w * z);
    m.m[5] = w * w - x * x + y * y - z * z;
    m.m[6] = 2.0f * (y * z - w * x);
    m.m[8] = 2.0f * (x * z - w * y);
    m.m[9] = 2.0f * (y * z + w * x);
    m.m[10] = w * w - x * x - y * y + z * z;
    return m;
}

Matrix Perspective(float fieldOfView, float aspect, float nearZ, float farZ) {
    // s is the cotangent of half the field of view: a field of view of π/2 gives s = 1.
    const float s = 1.0f / std::tan(fieldOfView / 2.0f);
    Matrix m;
    m.m[0] = s / aspect;
    m.m[5] = s;
    // Maps z = -near to depth -1 and z = -far to +1 once divided by w.
    m.m[10] = (farZ + nearZ) / (nearZ - farZ);
    m.m[11] = 2.0f * farZ * nearZ / (nearZ - farZ);
    // Puts -z into w, which is what produces the perspective divide.
    m.m[14] = -1.0f;
    return m;
}

Matrix OrthographicBox(const Vec3& half) {
    Matrix m;
    // With the default scene box (30, 30, 50) the scales are 1/30, 1/30 and -1/50.
    m.m[0] = half.x != 0.0f ? 1.0f / half.x : 0.0f;
    m.m[5] = half.y != 0.0f ? 1.0f / half.y : 0.0f;
    m.m[10] = half.z != 0.0f ? -1.0f / half.z : 0.0f;
    m.m[15] = 1.0f;
    return m;
}

Matrix LookAt(const Vec3& eye, const Vec3& centre, const Vec3& up) {
    const Vec3 f = Normalize(Vec3{centre.x - eye.x, centre.y - eye.y, centre.z - eye.z});
    Vec3 s = Cross(f, up);
    // A side vector this short means the view direction is nearly parallel to `up`.
    if (Length(s) < 0.001f) s = Cross(f, Vec3{up.y, up.z, up.x});
    s = Normalize(s);
    // The third row, F × S, completes the frame from the two unit vectors.
    const Vec3 v = Cross(f, s);
    Matrix m;
    m.m[0] = s.x;
    m.m[1] = s.y;
    m.m[2] = s.z;
    m.m[3] = -eye.x;
    m.m[4] = v.x;
    m.m[5] = v.y;
    m.m[6] = v.z;
    m.m[7] = -eye.y;
    m.m[8] = f.x;
    m.m[9] = f.y;
    m.m[10] = f.z;
    m.m[11] = -eye.z;
    m.m[15] = 1.0f;
    return m;
}

Vec3 Cross(const Vec3& a, const Vec3& b) {
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

Vec3 Normalize(const Vec3& v) {
    const float length = Length(v);
    // A zero length returns zero instead of NaN; LightCamera checks for this zero to choose its
    // fallback direction.
    if (length == 0.0f) return Vec3{};
    return Vec3{v.x / length, v.y / length, v.z / length};
}

Vec3 TransformPoint(const Matrix& m, const Vec3& p) {
    // Because the w row is ignored, a perspective matrix gives undivided coordinates here.
    return Vec3{m.m[0] * p.x + m.m[1] * p.y + m.m[2] * p.z + m.m[3],
                m.m[4] * p.x + m.m[5] * p.y + m.m[6] * p.z + m.m[7],
                m.m[8] * p.x + m.m[9] * p.y + m.m[10] * p.z + m.m[11]};
}

}  // namespace SceneMath

// Single-precision 4 × 4 matrix and vector helpers of the scene nodes.
//
// Conventions: element (row r, column c) at index 4·r + c; points are column
// vectors (p' = M·p); A·B applies B first. Angles are radians, rotations are
// counterclockwise about right-handed axes. Every result is computed in
// single precision, in the order the formulas are written.
#pragma once

#include "graph/ValueTypes.h"

namespace SceneMath {

Matrix Identity();
// A·B.
Matrix Multiply(const Matrix& a, const Matrix& b);
// T(v): translation by v.
Matrix Translation(const Vec3& v);
// Rotations about (1, 0, 0), (0, 1, 0) and (0, 0, 1).
Matrix RotationX(float angle);
Matrix RotationY(float angle);
Matrix RotationZ(float angle);
// Uniform scale.
Matrix Scaling(float factor);

struct Quaternion {
    float w = 1, x = 0, y = 0, z = 0;
};
// Unit quaternion of the Euler angles (x, y, z): qz · qy · qx, so that its
// rotation is Rz(z) · Ry(y) · Rx(x).
Quaternion EulerQuaternion(const Vec3& angles);
// Rotation matrix of a unit quaternion.
Matrix QuaternionRotation(const Quaternion& q);

// Perspective projection: full vertical field of view in radians, aspect
// width / height, near and far distances.
Matrix Perspective(float fieldOfView, float aspect, float nearZ, float farZ);
// Orthographic box -half.x..half.x, -half.y..half.y, -half.z..half.z mapped to
// the unit cube (z flipped). A zero half-extent collapses its axis to 0
// instead of dividing by zero.
Matrix OrthographicBox(const Vec3& half);
// The light's view: rows S, V, F of the look-at frame with -eye as the last
// column (T(-eye) applied after the rotation). When F is parallel to `up`
// (|F × up| < 0.001) the side vector comes from up rotated to (up.y, up.z, up.x).
Matrix LookAt(const Vec3& eye, const Vec3& centre, const Vec3& up);

Vec3 Cross(const Vec3& a, const Vec3& b);
float Length(const Vec3& v);
// v / |v|; the zero vector stays zero.
Vec3 Normalize(const Vec3& v);
// M·(x, y, z, 1), divided by nothing (the w row is ignored).
Vec3 TransformPoint(const Matrix& m, const Vec3& p);

}  // namespace SceneMath

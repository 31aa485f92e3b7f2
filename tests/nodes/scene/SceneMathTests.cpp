/*
 * Checks SceneMath's matrix builders, products, Euler quaternions, LookAt and Normalize against
 * values worked out by hand. Matrices are built and compared row by row, element i being row i / 4
 * and column i % 4, so a translation sits in m[3], m[7] and m[11]. Each test walks a table of
 * labelled cases, so one failure names its case and the others still run.
 */
#include "nodes/scene/SceneMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace SceneMath;

// An absolute tolerance, so values near zero (such as cos 90°) are compared as strictly as the
// others.
constexpr float kTolerance = 1e-5f;

// Fills m in the order given, row by row, so the literals below read like the matrices they stand
// for.
Matrix FromRows(std::initializer_list<float> values) {
    Matrix m;
    int i = 0;
    for (float v : values) m.m[i++] = v;
    return m;
}

// Checks each of the 16 elements on its own so that a failure reports the row and column that
// differ.
void ExpectNear(const Matrix& actual, const Matrix& expected, const std::string& what) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], kTolerance) << what << ": row " << i / 4 << " column " << i % 4;
}

void ExpectNear(const Vec3& actual, const Vec3& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, kTolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, kTolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, kTolerance) << what;
}

TEST(SceneMathTest, MatricesAgainstHandComputedValues) {
    struct Case {
        const char* what;
        Matrix actual;
        Matrix expected;
    };
    // cos 30° ≈ 0.866 and sin 30° = 0.5; taking them from std::cos and std::sin keeps the expected
    // values as precise as the builders' own.
    const float c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
    // In the general product, row 0 of A (1, 2, 0, 0) against column 0 of B (1, 3, 0, 0) gives 1 +
    // 6 = 7, and against column 1 (0, 1, 0, 0) gives 2; row 1 (0, 1, 0, 0) gives 3 and 1. The
    // orthographic box divides by each half-extent: 2, 4, 5 give 0.5, 0.25 and -0.2 on Z.
    const Case cases[] = {
        {"translation sits in the last column", Translation({1, 2, 3}),
         FromRows({1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1})},
        {"Rx(30°)", RotationX(kPi / 6), FromRows({1, 0, 0, 0, 0, c30, -s30, 0, 0, s30, c30, 0, 0, 0, 0, 1})},
        {"Ry(30°)", RotationY(kPi / 6), FromRows({c30, 0, s30, 0, 0, 1, 0, 0, -s30, 0, c30, 0, 0, 0, 0, 1})},
        {"Rz(30°)", RotationZ(kPi / 6), FromRows({c30, -s30, 0, 0, s30, c30, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"scale", Scaling(2), FromRows({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1})},
        // A·B applies B first: scale, then move; the translation is not scaled.
        {"T·S", Multiply(Translation({1, 0, 0}), Scaling(2)),
         FromRows({2, 0, 0, 1, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1})},
        {"S·T scales the translation", Multiply(Scaling(2), Translation({1, 0, 0})),
         FromRows({2, 0, 0, 2, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1})},
        {"a general product", Multiply(FromRows({1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
                                       FromRows({1, 0, 0, 0, 3, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})),
         FromRows({7, 2, 0, 0, 3, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        // The quaternion rotation of Euler angles is Rz · Ry · Rx.
        {"Euler (0.3, -0.7, 1.1)", QuaternionRotation(EulerQuaternion({0.3f, -0.7f, 1.1f})),
         Multiply(Multiply(RotationZ(1.1f), RotationY(-0.7f)), RotationX(0.3f))},
        {"Euler zero is the identity", QuaternionRotation(EulerQuaternion({0, 0, 0})), Identity()},
        // f = 90°: s = 1; n = 1, F = 3: (F+n)/(n-F) = -2, 2Fn/(n-F) = -3.
        {"perspective", Perspective(kPi / 2, 2, 1, 3),
         FromRows({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -3, 0, 0, -1, 0})},
        {"orthographic box", OrthographicBox({2, 4, 5}),
         FromRows({0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, -0.2f, 0, 0, 0, 0, 1})},
        {"a zero half-extent collapses its axis", OrthographicBox({0, 4, 0}),
         FromRows({0, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})},
    };
    for (const Case& c : cases) ExpectNear(c.actual, c.expected, c.what);
}

// Positive angles turn counterclockwise seen from the positive axis, and the quaternion path from
// Euler angles must agree with the plain rotation matrices.
TEST(SceneMathTest, RotationsTurnCounterclockwise) {
    struct Case {
        const char* what;
        Matrix rotation;
        Vec3 in, out;
    };
    const Case cases[] = {
        {"Rz(90°): +X to +Y", RotationZ(kPi / 2), {1, 0, 0}, {0, 1, 0}},
        {"Rx(90°): +Y to +Z", RotationX(kPi / 2), {0, 1, 0}, {0, 0, 1}},
        {"Ry(90°): +Z to +X", RotationY(kPi / 2), {0, 0, 1}, {1, 0, 0}},
        {"Euler (0, 0, 90°): +X to +Y", QuaternionRotation(EulerQuaternion({0, 0, kPi / 2})), {1, 0, 0}, {0, 1, 0}},
        {"Euler (90°, 0, 0): +Y to +Z", QuaternionRotation(EulerQuaternion({kPi / 2, 0, 0})), {0, 1, 0}, {0, 0, 1}},
        {"Euler (0, 90°, 0): +Z to +X", QuaternionRotation(EulerQuaternion({0, kPi / 2, 0})), {0, 0, 1}, {1, 0, 0}},
        // x first, then z: +Y → +Z (about X) stays +Z (about Z).
        {"Euler (90°, 0, 90°): +Y to +Z", QuaternionRotation(EulerQuaternion({kPi / 2, 0, kPi / 2})), {0, 1, 0},
         {0, 0, 1}},
        {"Euler (90°, 0, 90°): +X to +Y", QuaternionRotation(EulerQuaternion({kPi / 2, 0, kPi / 2})), {1, 0, 0},
         {0, 1, 0}},
    };
    // The rotations carry no translation, so transforming a point gives the rotated direction
    // itself.
    for (const Case& c : cases) ExpectNear(TransformPoint(c.rotation, c.in), c.out, c.what);
}

// The sky light looks from -d towards the origin with +Y as up, and its view matrix's rows are the
// side, up and forward vectors.
TEST(SceneMathTest, LookAtOfTheSkyLight) {
    struct Case {
        const char* what;
        Vec3 direction;
        Vec3 side, up, forward;
    };
    // 1/√3 and 1/√2: normalising (0.5, 0.5, 0.5) gives r3 in each component.
    const float r3 = 0.57735026f, r2 = 0.70710677f;
    const Case cases[] = {
        {"default direction", {0.5f, 0.5f, 0.5f}, {-r2, 0, r2}, {0.40824829f, -0.81649658f, 0.40824829f}, {r3, r3, r3}},
        // F parallel to the up vector: the side comes from (up.y, up.z, up.x).
        {"straight down", {0, -1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}},
        {"straight up", {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        const Vec3 d = Normalize(c.direction);
        // Putting the eye at -d makes the forward row come out as d itself, as each case's forward
        // column shows.
        const Matrix m = LookAt(Vec3{-d.x, -d.y, -d.z}, Vec3{}, Vec3{0, 1, 0});
        // Rows S, V, F and the last column -eye = d, not the rotated eye.
        const Matrix expected = FromRows({c.side.x, c.side.y, c.side.z, d.x, c.up.x, c.up.y, c.up.z, d.y,
                                          c.forward.x, c.forward.y, c.forward.z, d.z, 0, 0, 0, 1});
        ExpectNear(m, expected, c.what);
    }
}

// A zero vector has no length to divide by; Normalize must hand it back unchanged rather than
// produce NaN.
TEST(SceneMathTest, NormalizeLeavesTheZeroVectorAlone) {
    ExpectNear(Normalize({3, 0, 4}), {0.6f, 0, 0.8f}, "3-4-5");
    const Vec3 zero = Normalize({0, 0, 0});
    EXPECT_EQ(zero, (Vec3{0, 0, 0}));
}

}  // namespace

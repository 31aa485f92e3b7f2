/*
 * Checks CameraNode::Apply, which overwrites the world, camera and projection matrices of a
 * GlobalValues record. The cases cover the default perspective for the record's render-target
 * size, and the orbit placement from target, orientation and distance. They also cover the shake
 * tilt applied after the orbit, a finite projection when no target size is set, and one
 * OutputChanged per real change of a connected target. Each camera comes from the registry under
 * "Camera". Each input is set through its slot's default value unless a node is connected.
 */
#include "nodes/scene/CameraNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "graph/NodeRegistry.h"
#include "nodes/scene/SceneMath.h"
#include "shaders/GlobalUniforms.h"
#include "tests/support/MessageProbe.h"

namespace {

using namespace SceneMath;

// Uses EXPECT rather than ASSERT so that it can return a value; when the record is missing it
// returns null, and the caller must stop on that.
std::shared_ptr<CameraNode> MakeCamera() {
    const NodeClass* record = NodeRegistry::Get().FindByName("Camera");
    EXPECT_NE(record, nullptr);
    return record ? std::dynamic_pointer_cast<CameraNode>(record->Create()) : nullptr;
}

// A record as a 1280 × 720 target leaves it, with garbage where the camera writes.
GlobalValues TargetValues(float width = 1280, float height = 720) {
    GlobalValues values{};
    values.gRenderTargetSize = Vec2{width, height};
    // Non-identity fillers in each matrix the camera might touch, so a test can tell which ones
    // Apply overwrote and which it left alone.
    values.gWorld = Translation({9, 9, 9});
    values.gCamera = Scaling(7);
    values.gProjection = Scaling(5);
    values.gView = Scaling(3);
    return values;
}

void ExpectNear(const Matrix& actual, const Matrix& expected, float tolerance = 1e-5f) {
    // Compares all 16 entries one by one and names the failing index.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}

TEST(CameraNodeTest, DefaultsGiveTheDocumentedProjectionAndAPureTranslation) {
    auto camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    GlobalValues values = TargetValues();
    camera->Apply(values);

    EXPECT_EQ(values.gWorld, Identity());
    // m[5] is √3, and m[0] is √3 · 720 / 1280 = 0.9742786, the same scale divided by the target's
    // aspect ratio. Together with m[10] = -1001/999, m[11] = -2000/999 and m[14] = -1, these match
    // the standard perspective form stored row by row. That form has a 60° vertical field of view,
    // near 1 and far 1000.
    EXPECT_NEAR(values.gProjection.m[0], 0.9742786f, 1e-6f);
    EXPECT_NEAR(values.gProjection.m[5], 1.7320508f, 1e-6f);
    EXPECT_NEAR(values.gProjection.m[10], -1001.0f / 999.0f, 1e-6f);
    EXPECT_NEAR(values.gProjection.m[11], -2000.0f / 999.0f, 1e-6f);
    EXPECT_EQ(values.gProjection.m[14], -1.0f);
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15}) EXPECT_EQ(values.gProjection.m[i], 0.0f) << i;
    // With the default distance of 50, and the target at the origin with no rotation, the camera
    // matrix is only a move of 50 along -Z.
    EXPECT_EQ(values.gCamera, Translation({0, 0, -50}));
    // The camera leaves the derived matrices to the drawables.
    EXPECT_EQ(values.gView, Scaling(3));
}

TEST(CameraNodeTest, OrbitAboutTheTarget) {
    // Each case sets the target, the orientation as (pitch, yaw, roll) and the distance, then
    // checks where the camera matrix puts one world point.
    struct Case {
        const char* what;
        Vec3 target, orientation;
        float distance;
        Vec3 point, seenAt;
    };
    // Worked yaw case: (6, 2, 3) minus the target is (5, 0, 0). The quarter yaw takes it to (0, 0,
    // -5), and the distance moves it to (0, 0, -55).
    const Case cases[] = {
        {"the target lies straight ahead", {1, 2, 3}, {0, 0, 0}, 50, {1, 2, 3}, {0, 0, -50}},
        // Yaw a quarter turn: a target-centred point on +X ends up on -Z.
        {"yaw", {1, 2, 3}, {0, kPi / 2, 0}, 50, {6, 2, 3}, {0, 0, -55}},
        // Pitch a quarter turn: +Y goes to +Z (toward the eye).
        {"pitch", {0, 0, 0}, {kPi / 2, 0, 0}, 10, {0, 4, 0}, {0, 0, -6}},
        // Yaw first, then pitch: +X → -Z (yaw) → +Y (pitch).
        {"yaw then pitch", {0, 0, 0}, {kPi / 2, kPi / 2, 0}, 10, {2, 0, 0}, {0, 2, -10}},
        {"roll is ignored", {0, 0, 0}, {0, 0, 1.0f}, 10, {2, 0, 0}, {2, 0, -10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto camera = MakeCamera();
        camera->target.Default().SetValue(c.target);
        camera->orientation.Default().SetValue(c.orientation);
        camera->distance.Default().SetValue(c.distance);
        GlobalValues values = TargetValues();
        camera->Apply(values);
        // The target is subtracted before the rotation and the distance applied after it, which is
        // why the first case's target lands at (0, 0, -50).
        const Vec3 seen = TransformPoint(values.gCamera, c.point);
        EXPECT_NEAR(seen.x, c.seenAt.x, 1e-4f);
        EXPECT_NEAR(seen.y, c.seenAt.y, 1e-4f);
        EXPECT_NEAR(seen.z, c.seenAt.z, 1e-4f);
    }
}

TEST(CameraNodeTest, ShakeTiltsTheViewAboutTheEye) {
    struct Case {
        const char* what;
        float shake, time, speed;
        float u;  // time · speed, or negative for no shake at all
    };
    // With shake 0.5 and speed 0, u is 0, but the cosine terms and sin 0.3 are nonzero, so the
    // view still tilts. With time 2 and speed 0.75, u is 1.5.
    const Case cases[] = {
        {"no shake", 0, 3, 2, -1},
        {"negative shake", -1, 3, 2, -1},
        {"speed 0 still tilts", 0.5f, 3, 0, 0},
        {"time times speed", 1, 2, 0.75f, 1.5f},
    };
    const Vec3 target{1, -2, 4};
    const Vec3 orientation{0.2f, -0.4f, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto camera = MakeCamera();
        camera->target.Default().SetValue(target);
        camera->orientation.Default().SetValue(orientation);
        camera->shake.Default().SetValue(c.shake);
        camera->shakeTime.Default().SetValue(c.time);
        camera->shakeSpeed.Default().SetValue(c.speed);
        GlobalValues values = TargetValues();
        camera->Apply(values);

        // A reference camera with the same target and orientation, but with the shake inputs at
        // their defaults, gives the plain orbit matrix that the shaken one is compared with.
        auto plain = MakeCamera();
        plain->target.Default().SetValue(target);
        plain->orientation.Default().SetValue(orientation);
        GlobalValues orbit = TargetValues();
        plain->Apply(orbit);

        // Zero or negative shake leaves the camera matrix exactly equal to the orbit.
        if (c.u < 0) {
            EXPECT_EQ(values.gCamera, orbit.gCamera);
            continue;
        }
        // The amplitude is a tenth of the shake, so 0.05 for shake 0.5. Each of the three angles
        // sums three waves in u, each with its own frequency and phase.
        const float a = c.shake * 0.1f, u = c.u;
        const float sx = (std::cos(2.53f * u) + std::sin(u) + std::sin(3.91f * u + 0.3f)) * a;
        const float sy = (std::sin(0.87f * u) + std::cos(2.23f * u) + std::cos(3.71f * u + 0.8f)) * a;
        const float sz = (std::sin(0.67f * u) + std::cos(2.43f * u) + std::cos(3.81f * u + 0.5f)) * a;
        // At u = 0 the sines vanish and the cosines are 1, which the closed forms check; for
        // example sx = (1 + sin 0.3) · 0.05.
        if (u == 0) {
            EXPECT_FLOAT_EQ(sx, (1 + std::sin(0.3f)) * a);
            EXPECT_FLOAT_EQ(sy, (1 + std::cos(0.8f)) * a);
            EXPECT_FLOAT_EQ(sz, (1 + std::cos(0.5f)) * a);
        }
        // The tilt multiplies the orbit matrix from the left, so it turns in camera space after
        // the orbit; applied to a point, Z acts first, then Y, then X.
        ExpectNear(values.gCamera,
                   Multiply(Multiply(Multiply(RotationX(sx), RotationY(sy)), RotationZ(sz)), orbit.gCamera));
        // The eye stays where it was: the tilt turns about it.
        const Vec3 eye = TransformPoint(values.gCamera, target);
        // Rotations keep lengths, and both cameras use the default distance of 50, so the target
        // stays 50 away from the eye.
        EXPECT_NEAR(Length(eye), 50.0f, 1e-3f);
    }
}

TEST(CameraNodeTest, UnboundTargetSizeKeepsTheProjectionFinite) {
    auto camera = MakeCamera();
    // A zero-initialised record gives a 0 × 0 target; m[0] equal to m[5]'s √3 shows the aspect
    // ratio taken as 1.
    GlobalValues values{};
    camera->Apply(values);
    for (float v : values.gProjection.m) EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(values.gProjection.m[0], 1.7320508f, 1e-6f);
}

TEST(CameraNodeTest, EveryTargetChangeReachesTheDependentsOnce) {
    auto camera = MakeCamera();
    auto target = std::dynamic_pointer_cast<StaticValueNode<kVec3>>(NodeRegistry::Get().FindByName("Vec3")->Create());
    auto probe = ProbeOn<CameraNode>(camera);

    // Connecting the input already counts as one change, before any value is set.
    ASSERT_TRUE(camera->target.Connect(target));
    EXPECT_EQ(probe->Count(OutputChanged), 1);
    target->SetValue(Vec3{1, 2, 3});
    EXPECT_EQ(probe->Count(OutputChanged), 2);
    target->SetValue(Vec3{1, 2, 3});  // unchanged: nothing
    EXPECT_EQ(probe->Count(OutputChanged), 2);
    target->SetValue(Vec3{4, 5, 6});
    EXPECT_EQ(probe->Count(OutputChanged), 3);

    GlobalValues values = TargetValues();
    camera->Apply(values);
    // The target is subtracted first and the view then moved back by the distance, so (4, 5, 6)
    // maps to (0, 0, -50).
    EXPECT_EQ(values.gCamera, Multiply(Translation({0, 0, -50}), Translation({-4, -5, -6})));
}

}  // namespace

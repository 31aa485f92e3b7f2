/*
 * Turns the camera's slots into the projection and camera matrices that a scene renders with.
 * Apply resets gWorld, builds the perspective from the size of the bound target, then composes the
 * orbit: pull back by Distance, pitch, yaw and shift by the negated Target. An optional tilt from
 * three-wave sums goes first in the product.
 */
#include "nodes/scene/CameraNode.h"

#include <cmath>

#include "graph/NodeRegistry.h"
#include "nodes/scene/SceneMath.h"
#include "shaders/GlobalUniforms.h"

namespace {

const SlotName kFieldOfViewName = InternSlotName("Field of view");
const SlotName kFarZName = InternSlotName("Far Z");
const SlotName kNearZName = InternSlotName("Near Z");
const SlotName kDistanceName = InternSlotName("Distance");
const SlotName kTargetName = InternSlotName("Target");
const SlotName kOrientationName = InternSlotName("Orientation");
const SlotName kShakeName = InternSlotName("Shake");
const SlotName kShakeTimeName = InternSlotName("ShakeTime");
const SlotName kShakeSpeedName = InternSlotName("ShakeSpeed");

}  // namespace

CameraNode::CameraNode()
    : fieldOfView(this, kFieldOfViewName, {.input = true, .named = true}, 0, 1),
      farZ(this, kFarZName, {.input = true, .named = true}, 0, 1),
      nearZ(this, kNearZName, {.input = true, .named = true}, 0, 1),
      distance(this, kDistanceName, {.input = true, .named = true}, 0, 150),
      target(this, kTargetName, {.input = true, .named = true}, 0, 150),
      orientation(this, kOrientationName, {.input = true, .named = true}, -kPi, kPi),
      shake(this, kShakeName, {.input = true, .named = true}, 0, 1),
      shakeTime(this, kShakeTimeName, {.input = true, .named = true}, 0, 1),
      shakeSpeed(this, kShakeSpeedName, {.input = true, .named = true}, 0, 1) {
    // The field of view defaults to π/3 radians (60°), the near and far planes to 1 and 1000, and
    // the orbit distance to 50 units.
    fieldOfView.SetDefault(1.0471976f);
    farZ.SetDefault(1000.0f);
    nearZ.SetDefault(1.0f);
    distance.SetDefault(50.0f);
}

void CameraNode::HandleMessage(const Message& message) {
    if (message.kind == SlotConnectionChanged || message.kind == ValueChanged) NotifyDependents(OutputChanged);
}

void CameraNode::Apply(GlobalValues& values) {
    using namespace SceneMath;
    // gWorld starts at identity, so each Drawable's chain of transforms under this camera begins
    // fresh.
    values.gWorld = Identity();

    // Before any target was bound the size is unknown (0 × 0): a square
    // aspect keeps the projection finite.
    float aspect = values.gRenderTargetSize.x / values.gRenderTargetSize.y;
    // A 0 × 0 size gives 0/0 = NaN and a zero height gives an infinity. Both fall back to 1, as
    // does a negative or zero ratio.
    if (!std::isfinite(aspect) || aspect <= 0.0f) aspect = 1.0f;
    values.gProjection = Perspective(fieldOfView.Get(), aspect, nearZ.Get(), farZ.Get());

    const Vec3 lookAt = target.Get();
    const Vec3 angles = orientation.Get();
    Matrix camera = Multiply(Translation(Vec3{0.0f, 0.0f, -distance.Get()}), RotationX(angles.x));
    camera = Multiply(camera, RotationY(angles.y));
    camera = Multiply(camera, Translation(Vec3{-lookAt.x, -lookAt.y, -lookAt.z}));

    // Each unit of Shake is 0.1 radians of tilt amplitude. A Shake of zero or below skips the tilt
    // and leaves the plain orbit matrix.
    const float amount = shake.Get() * 0.1f;
    if (amount > 0.0f) {
        const float u = shakeTime.Get() * shakeSpeed.Get();
        // Each axis sums three sinusoids, so each angle stays within ±3·amount. For example, Shake
        // 1 gives at most ±0.3 radians. The sz wave is the same sum that the Float Spline noise
        // uses.
        const float sx = (std::cos(2.53f * u) + std::sin(u) + std::sin(3.91f * u + 0.3f)) * amount;
        const float sy = (std::sin(0.87f * u) + std::cos(2.23f * u) + std::cos(3.71f * u + 0.8f)) * amount;
        const float sz = (std::sin(0.67f * u) + std::cos(2.43f * u) + std::cos(3.81f * u + 0.5f)) * amount;
        Matrix tilt = Multiply(RotationX(sx), RotationY(sy));
        tilt = Multiply(tilt, RotationZ(sz));
        // The tilt is the left factor of the product, outside the whole orbit chain built above.
        camera = Multiply(tilt, camera);
    }
    values.gCamera = camera;
}

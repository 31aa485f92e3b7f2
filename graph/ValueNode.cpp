/*
 * Builds on first call one default-valued constant node per value type and returns the same array
 * on every later call.
 */
#include "graph/ValueNode.h"

#include <string>

const std::array<NodePtr, 8>& ValueTypeProbes() {
    // The order here (Float, Vec2, Vec3, Vec4, Uint, Matrix, String, Texture) is not the
    // registration order.
    static const std::array<NodePtr, 8> probes = {
        std::make_shared<StaticValueNode<kFloat>>(),  std::make_shared<StaticValueNode<kVec2>>(),
        std::make_shared<StaticValueNode<kVec3>>(),   std::make_shared<StaticValueNode<kVec4>>(),
        std::make_shared<StaticValueNode<kUint>>(),   std::make_shared<StaticValueNode<kMatrix>>(),
        std::make_shared<StaticValueNode<kString>>(), std::make_shared<StaticValueNode<kTexture>>(),
    };
    return probes;
}

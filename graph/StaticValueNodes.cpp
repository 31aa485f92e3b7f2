// The eight constant value classes that documents instantiate.
#include "graph/NodeRegistry.h"
#include "graph/ValueNode.h"

// Each line pairs a record name with a StaticValueNode of one value type and the display name
// documents use to find it. The "Texture" record's node only points to a texture record it does
// not own.
REGISTER_NODE_CLASS(FloatNode, StaticValueNode<kFloat>, "Float");
REGISTER_NODE_CLASS(MatrixNode, StaticValueNode<kMatrix>, "Matrix");
REGISTER_NODE_CLASS(StringNode, StaticValueNode<kString>, "String");
REGISTER_NODE_CLASS(TextureNode, StaticValueNode<kTexture>, "Texture");
REGISTER_NODE_CLASS(UintNode, StaticValueNode<kUint>, "Uint");
REGISTER_NODE_CLASS(Vec2Node, StaticValueNode<kVec2>, "Vec2");
REGISTER_NODE_CLASS(Vec3Node, StaticValueNode<kVec3>, "Vec3");
REGISTER_NODE_CLASS(Vec4Node, StaticValueNode<kVec4>, "Vec4");

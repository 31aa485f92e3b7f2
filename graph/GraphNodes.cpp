// The records of the graph layer's node classes and their registration.
#include "graph/Document.h"
#include "graph/NodeRegistry.h"
#include "graph/ValueNode.h"

namespace {

// Each line makes a record named NodeClass_ plus the first argument, tying a C++ type to its
// document name. A ghost can clone only node types found in the registry, so it shares any other
// node with its source.
DEFINE_NODE_CLASS(Graph, Graph, "Graph");
DEFINE_NODE_CLASS(PropertiesNode, PropertiesNode, "Properties");
DEFINE_NODE_CLASS(Document, Document, "Document");
DEFINE_NODE_CLASS(FloatNode, StaticValueNode<kFloat>, "Float");
DEFINE_NODE_CLASS(MatrixNode, StaticValueNode<kMatrix>, "Matrix");
DEFINE_NODE_CLASS(StringNode, StaticValueNode<kString>, "String");
DEFINE_NODE_CLASS(UintNode, StaticValueNode<kUint>, "Uint");
DEFINE_NODE_CLASS(Vec2Node, StaticValueNode<kVec2>, "Vec2");
DEFINE_NODE_CLASS(Vec3Node, StaticValueNode<kVec3>, "Vec3");
DEFINE_NODE_CLASS(Vec4Node, StaticValueNode<kVec4>, "Vec4");

}  // namespace

// All ten records go to the registry in a single call.
void RegisterGraphNodes(NodeRegistry& registry) {
    registry.Register({&NodeClass_Graph, &NodeClass_PropertiesNode, &NodeClass_Document, &NodeClass_FloatNode,
                       &NodeClass_MatrixNode, &NodeClass_StringNode, &NodeClass_UintNode, &NodeClass_Vec2Node,
                       &NodeClass_Vec3Node, &NodeClass_Vec4Node});
}

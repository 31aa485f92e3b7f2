/*
 * Defines one node class for each of the seven animation node types, each under the name given as
 * its third argument, and hands all of them to a node registry in a single call.
 */
#include "nodes/animation/AnimationNodes.h"

#include "graph/NodeRegistry.h"
#include "nodes/animation/ArithmeticNodes.h"
#include "nodes/animation/FloatSplineNode.h"
#include "nodes/animation/TimeNodes.h"

namespace {

DEFINE_NODE_CLASS(FloatSplineNode, FloatSplineNode, "Float Spline");
DEFINE_NODE_CLASS(FloatToFloatNode, FloatToFloatNode, "Float To Float");
DEFINE_NODE_CLASS(FloatsToVec3Node, FloatsToVec3Node, "Floats To Vec3");
DEFINE_NODE_CLASS(FloatsToVec4Node, FloatsToVec4Node, "Floats To Vec4");
DEFINE_NODE_CLASS(MaddNode, MaddNode, "MAdd");
DEFINE_NODE_CLASS(GlobalTimeNode, GlobalTimeNode, "Global Time");
DEFINE_NODE_CLASS(SceneTimeNode, SceneTimeNode, "Scene Time");

}  // namespace

// Registers the Float Spline, Float To Float, Floats To Vec3, Floats To Vec4, MAdd, Global Time
// and Scene Time classes together, so a registry gets either all of them or none.
void RegisterAnimationNodes(NodeRegistry& registry) {
    registry.Register({&NodeClass_FloatSplineNode, &NodeClass_FloatToFloatNode, &NodeClass_FloatsToVec3Node,
                       &NodeClass_FloatsToVec4Node, &NodeClass_MaddNode, &NodeClass_GlobalTimeNode,
                       &NodeClass_SceneTimeNode});
}

/*
 * Defines the "Stub" and "Pass" node classes and hands both to a node registry in one call.
 */
#include "shaders/ShaderNodes.h"

#include "graph/NodeRegistry.h"
#include "shaders/Pass.h"
#include "shaders/StubNode.h"

namespace {

DEFINE_NODE_CLASS(StubNode, StubNode, "Stub");
DEFINE_NODE_CLASS(Pass, Pass, "Pass");

}  // namespace

void RegisterShaderNodes(NodeRegistry& registry) { registry.Register({&NodeClass_StubNode, &NodeClass_Pass}); }

#include "nodes/scene/StaticMeshNode.h"

#include "graph/NodeRegistry.h"
#include "render/VertexFormat.h"

REGISTER_NODE_CLASS(StaticMeshNode, StaticMeshNode, "Static Mesh");

void StaticMeshNode::SetMesh(MeshBuffer* buffer) {
    if (buffer != meshBuffer) TheVertexFormatRegistry->ReleaseMeshBuffer(meshBuffer);
    meshBuffer = buffer;
    NotifyDependents(ValueChanged);
}

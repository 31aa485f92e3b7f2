#include "nodes/scene/StaticMeshNode.h"

#include "graph/NodeRegistry.h"
#include "render/VertexFormat.h"

void StaticMeshNode::SetMesh(MeshBuffer* buffer) {
    if (buffer != meshBuffer) TheVertexFormatRegistry->ReleaseMeshBuffer(meshBuffer);
    meshBuffer = buffer;
    NotifyDependents(ValueChanged);
}

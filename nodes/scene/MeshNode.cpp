#include "nodes/scene/MeshNode.h"

#include "render/VertexFormat.h"

MeshNode::~MeshNode() {
    // Without the registry (after the engine shut-down) it already freed
    // every buffer it made.
    if (TheVertexFormatRegistry != nullptr) TheVertexFormatRegistry->ReleaseMeshBuffer(meshBuffer);
}

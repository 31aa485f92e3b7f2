// Mesh nodes: the geometry drawables render.
//
// MeshNode is the common base: a node holding one MeshBuffer, which it gets
// from and gives back to the VertexFormatRegistry. It is not registered
// itself; "Static Mesh" (here) holds data from the document, the procedural
// shapes build theirs in Operate.
#pragma once

#include "core/ResourcePayloads.h"
#include "graph/Node.h"

class MeshBuffer;

class MeshNode : public Node {
public:
    MeshNode() = default;
    // Gives the buffer back to the registry.
    ~MeshNode() override;

    // The current buffer, or null. Drawables evaluate the node first.
    MeshBuffer* GetMeshBuffer() const { return meshBuffer; }
    // Whether the buffer was made: ready with one, empty without.
    virtual ResourceState GetState() const { return meshBuffer ? ResourceState::Ready : ResourceState::Empty; }

protected:
    MeshBuffer* meshBuffer = nullptr;
};

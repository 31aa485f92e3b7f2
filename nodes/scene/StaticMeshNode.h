// "Static Mesh": a mesh whose vertices and indices come from the document.
// It has no slots. The loader hands it the vertices and indices in memory
// (SetPayload, no OpenGL); the node makes its buffer from them when it is
// first evaluated with a context current.
#pragma once

#include "core/ResourcePayloads.h"
#include "nodes/scene/MeshNode.h"

class StaticMeshNode : public MeshNode {
public:
    // Releases the previous buffer, takes this one and tells the dependents
    // (ValueChanged). Drops a waiting payload.
    void SetMesh(MeshBuffer* buffer);
    // Releases the buffer and keeps `payload` until the node's evaluation
    // with a context current makes the buffer from it (state Waiting).
    void SetPayload(MeshPayload payload);
    // No mesh, because its data was refused (the reason is logged).
    void SetFailed();
    // The vertices and indices waiting for a context, or null.
    const MeshPayload* GetPayload() const { return payload.get(); }
    ResourceState GetState() const override { return state; }
    // Makes the buffer of a waiting payload when a context is current.
    void Operate() override;

private:
    std::unique_ptr<MeshPayload> payload;
    ResourceState state = ResourceState::Empty;
};

// "Static Mesh": a mesh whose vertices and indices come from the document.
// It has no slots; the loader builds its buffer and hands it over.
#pragma once

#include "nodes/scene/MeshNode.h"

class StaticMeshNode : public MeshNode {
public:
    // Releases the previous buffer, takes this one and tells the dependents
    // (ValueChanged).
    void SetMesh(MeshBuffer* buffer);
};

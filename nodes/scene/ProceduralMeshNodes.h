// The procedural meshes: "Cube", a box of three half-extents with texture
// coordinates, normals and tangents, and "HalfCube", the fixed three faces
// (+Y, +X, +Z) of the unit cube standing on y = 0. Both build their buffer
// in Operate, on the first evaluation and again after any change of their
// inputs, reusing the same buffer object. Triangles are wound clockwise seen
// from outside.
#pragma once

#include <cstdint>

#include "graph/ValueNode.h"
#include "nodes/scene/MeshNode.h"

class VertexFormat;

// Marks the node dirty on a new connection or value and tells the
// dependents (OutputChanged) once per change between two evaluations.
class ProceduralMeshNode : public MeshNode {
public:
    void HandleMessage(const Message& message) override;

protected:
    // Creates the buffer on first use and fills it.
    void Build(const VertexFormat* format, const float* vertices, uint32_t vertexCount, const uint32_t* indices,
               uint32_t indexCount);
};

class CubeMeshNode : public ProceduralMeshNode {
public:
    static constexpr uint32_t kVertexCount = 24;
    static constexpr uint32_t kIndexCount = 36;
    static constexpr int kFloatsPerVertex = 11;  // position, texture coordinate, normal, tangent

    CubeMeshNode();
    void Operate() override;

    // Half-extents: the box spans -SizeX..SizeX and so on.
    FloatSlot sizeX;
    FloatSlot sizeY;
    FloatSlot sizeZ;
};

class HalfCubeMeshNode : public ProceduralMeshNode {
public:
    static constexpr uint32_t kVertexCount = 12;
    static constexpr uint32_t kIndexCount = 18;
    static constexpr int kFloatsPerVertex = 6;  // position, normal

    void Operate() override;
};

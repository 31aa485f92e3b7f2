// Vertex and index storage of one mesh on the GPU, with a copy in memory,
// drawn with the vertex attributes a linked program reports. Made and
// released only by the VertexFormatRegistry.
//
// Builders use it in this order: VertexFormatRegistry::CreateMeshBuffer (once),
// SetFormat, UploadVertices, then SetIndexCount and UploadIndices when there
// are indices. Rebuilding reuses the buffer; the GPU buffers are re-created
// only when a byte size changes.
#pragma once

#include <cstdint>
#include <vector>

#include "render/RenderState.h"
#include "render/ShaderProgram.h"

class VertexFormat;
class VertexFormatRegistry;

class MeshBuffer {
public:
    MeshBuffer(const MeshBuffer&) = delete;
    MeshBuffer& operator=(const MeshBuffer&) = delete;

    // Stores the format and vertex count and sizes the vertex buffer to
    // vertexCount × stride bytes. Refused (logged, false, buffer unchanged)
    // without a format or when the byte count does not fit 32 bits.
    bool SetFormat(const VertexFormat* format, uint32_t vertexCount);
    // Sizes the index buffer to count 32-bit indices; 0 removes it (the mesh
    // is then drawn in vertex order). Refused like SetFormat on overflow.
    bool SetIndexCount(uint32_t count);
    // `data` holds vertexBytes bytes.
    void UploadVertices(const void* data);
    // `indices` holds indexCount entries.
    void UploadIndices(const uint32_t* indices);
    // Feeds the program's recognised attributes that the format has and draws.
    void Draw(const std::vector<ShaderProgram::Attribute>& attributes, uint32_t instances, DrawPrimitive primitive) const;

    uint32_t vertexCount = 0;
    uint32_t vertexBytes = 0;
    uint32_t vertexBuffer = 0;
    uint32_t indexCount = 0;
    uint32_t indexBuffer = 0;
    const VertexFormat* format = nullptr;
    std::vector<uint8_t> vertexData;
    std::vector<uint32_t> indexData;

private:
    friend class VertexFormatRegistry;
    MeshBuffer() = default;
    ~MeshBuffer();
};

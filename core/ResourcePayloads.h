// Images and meshes as plain data in memory, and what became of the OpenGL
// object made from them.
//
// The loader reads a "Texture" node's pixels and a "Static Mesh" node's
// vertices into these payloads without any OpenGL context; the node makes
// its OpenGL texture or buffers from them when it is first evaluated with a
// context current (graph/ValueNode.h, nodes/scene/StaticMeshNode.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// The state of a texture's or mesh's OpenGL object, for tools and tests to
// ask whether it was made.
enum class ResourceState : uint8_t {
    Empty,    // nothing to make: no data was given
    Waiting,  // data held; the OpenGL object is made at the next evaluation with a context current
    Ready,    // the OpenGL object exists
    Failed,   // the data was refused (by the loader, or as too large for this OpenGL); the reason is logged
};

// "empty", "waiting", "ready" or "failed".
const char* ResourceStateName(ResourceState state);

// Pixels of one image, rows bottom first, in the channel order the texture
// format codes of core/PixelFormat.h name (BGRA).
struct ImagePayload {
    int format = 0;  // a texture format code (kTextureRGBA8 ...)
    int width = 0;
    int height = 0;
    std::unique_ptr<uint8_t[]> pixels;  // byteSize bytes
    uint32_t byteSize = 0;
};

// The vertex attributes a mesh may have, by bit of its format mask (bit 0
// position, 1 texture coordinate, 2 normal, 3 tangent), and their sizes.
constexpr int kVertexAttributeCount = 4;
constexpr uint32_t kVertexFormatMaskBits = 0xFu;  // the defined attribute bits
constexpr uint32_t kVertexAttributeBytes[kVertexAttributeCount] = {12, 8, 12, 12};

// Floats per vertex of a format mask (undefined bits are ignored).
constexpr uint32_t VertexFloatCount(uint32_t formatMask) {
    uint32_t bytes = 0;
    for (int bit = 0; bit < kVertexAttributeCount; ++bit)
        if (formatMask & (1u << bit)) bytes += kVertexAttributeBytes[bit];
    return bytes / sizeof(float);
}

// Interleaved vertices of one mesh and its triangle indices.
struct MeshPayload {
    uint32_t formatMask = 0;  // the vertex format's attribute bits (render/VertexFormat.h)
    uint32_t vertexCount = 0;
    std::vector<float> vertices;    // vertexCount × the format's floats per vertex
    std::vector<uint32_t> indices;  // each below vertexCount; empty: drawn in vertex order
};

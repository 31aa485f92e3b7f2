// Vertex formats and their registry.
//
// A vertex format is a bit mask of the four attributes the shaders know,
// interleaved in bit order: bit 0 "aPosition" (3 floats), bit 1 "aTexCoord"
// (2 floats), bit 2 "aNormal" (3 floats), bit 3 "aTangent" (3 floats). The
// registry (one per process, TheVertexFormatRegistry) owns every format and
// every mesh buffer: it hands out the format of a mask, creates and releases
// mesh buffers, and deletes what is left when it goes away.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/ResourcePayloads.h"
#include "core/ValueType.h"


class MeshBuffer;

// The attributes by their bit in a format mask.
enum class VertexAttribute {
    Position = 0,
    TexCoord = 1,
    Normal = 2,
    Tangent = 3,
    Unrecognized = 5,  // a program attribute no mesh feeds
};
// kVertexAttributeCount, kVertexFormatMaskBits and kVertexAttributeBytes are
// in core/ResourcePayloads.h, shared with the loader. The value type of each
// attribute:
constexpr ValueType kVertexAttributeValueType[kVertexAttributeCount] = {kVec3, kVec2, kVec3, kVec3};

struct VertexElement {
    uint32_t attribute = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
};

class VertexFormat {
public:
    // Lays out the attributes of the defined bits of `mask`.
    explicit VertexFormat(uint32_t mask);
    VertexFormat(const VertexFormat&) = delete;
    VertexFormat& operator=(const VertexFormat&) = delete;

    uint32_t stride = 0;
    uint32_t mask = 0;
    std::vector<VertexElement> elements;
    // Each attribute's element, or null when the format lacks it.
    const VertexElement* byAttribute[kVertexAttributeCount] = {};

    // The attribute's element, or null when the format lacks it or the
    // attribute is unrecognised.
    const VertexElement* Element(VertexAttribute attribute) const {
        const int bit = static_cast<int>(attribute);
        return bit >= 0 && bit < kVertexAttributeCount ? byAttribute[bit] : nullptr;
    }

    int FloatsPerVertex() const { return static_cast<int>(stride / sizeof(float)); }
};

class VertexFormatRegistry {
public:
    VertexFormatRegistry();
    ~VertexFormatRegistry();
    VertexFormatRegistry(const VertexFormatRegistry&) = delete;
    VertexFormatRegistry& operator=(const VertexFormatRegistry&) = delete;

    // The format of `mask`, made on first request. A mask with bits above 3
    // names attributes that do not exist: logged, and null.
    const VertexFormat* GetFormat(uint32_t mask);
    MeshBuffer* CreateMeshBuffer();
    // Deletes the buffer's OpenGL objects and the buffer; null does nothing.
    void ReleaseMeshBuffer(MeshBuffer* buffer);

    size_t MeshBufferCount() const { return meshBuffers.size(); }

private:
    std::map<uint32_t, std::unique_ptr<VertexFormat>> formats;
    std::set<MeshBuffer*> meshBuffers;
};

// The formats that exist from start-up, for the builders that need no lookup.
extern const VertexFormat* TheVertexFormatP;     // mask 1: position
extern const VertexFormat* TheVertexFormatPN;    // mask 5: position, normal
extern const VertexFormat* TheVertexFormatPTN;   // mask 7: position, texture coordinate, normal
extern const VertexFormat* TheVertexFormatPTNT;  // mask 15: all four
extern const VertexFormat* TheVertexFormatPT;    // mask 3: position, texture coordinate

// The process-wide registry; null before the engine starts and after it stops.
extern VertexFormatRegistry* TheVertexFormatRegistry;

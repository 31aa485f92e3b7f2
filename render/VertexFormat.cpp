/*
 * VertexFormat lays a mask's attributes out interleaved, in bit order. The registry keeps one
 * format per mask in a map, so a pointer it returns stays valid until the registry is destroyed.
 * Its constructor publishes five fixed formats as globals, and its destructor clears them. It
 * tracks the mesh buffers it creates in a set, so it can reject buffers it did not make and delete
 * any left over.
 */
#include "render/VertexFormat.h"

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/Logger.h"
#include "render/MeshBuffer.h"

VertexFormatRegistry* TheVertexFormatRegistry = nullptr;

const VertexFormat* TheVertexFormatP = nullptr;
const VertexFormat* TheVertexFormatPN = nullptr;
const VertexFormat* TheVertexFormatPTN = nullptr;
const VertexFormat* TheVertexFormatPTNT = nullptr;
const VertexFormat* TheVertexFormatPT = nullptr;

// Bits beyond kVertexFormatMaskBits are dropped here, not reported.
VertexFormat::VertexFormat(uint32_t formatMask) : mask(formatMask & kVertexFormatMaskBits) {
    elements.reserve(kVertexAttributeCount);  // byAttribute points into it
    uint32_t offset = 0;
    for (uint32_t bit = 0; bit < kVertexAttributeCount; ++bit) {
        if ((mask & (1u << bit)) == 0) continue;
        // For mask 5, with 12-byte position and normal, position sits at offset 0 and normal at
        // offset 12. That gives a stride of 24 and FloatsPerVertex of 6.
        elements.push_back({bit, kVertexAttributeBytes[bit], offset});
        offset += kVertexAttributeBytes[bit];
    }
    stride = offset;
    // These pointers stay valid only while elements is not resized.
    for (const VertexElement& element : elements) byAttribute[element.attribute] = &element;
}

VertexFormatRegistry::VertexFormatRegistry() {
    // The five masks have no bits above 3, so GetFormat never returns null for them.
    TheVertexFormatP = GetFormat(1);
    TheVertexFormatPN = GetFormat(5);
    TheVertexFormatPTN = GetFormat(7);
    TheVertexFormatPTNT = GetFormat(15);
    TheVertexFormatPT = GetFormat(3);
}

VertexFormatRegistry::~VertexFormatRegistry() {
    while (!meshBuffers.empty()) ReleaseMeshBuffer(*meshBuffers.begin());
    // The formats map dies with the registry, so these pointers would dangle if left set.
    TheVertexFormatP = TheVertexFormatPN = TheVertexFormatPTN = TheVertexFormatPTNT = TheVertexFormatPT = nullptr;
}

const VertexFormat* VertexFormatRegistry::GetFormat(uint32_t mask) {
    if ((mask & ~kVertexFormatMaskBits) != 0) {
        REPORT_ERROR("VertexFormatRegistry::GetFormat", DiagnosticCodes::kInternal,
                     "Vertex format %u names attributes above bit 3", mask);
        return nullptr;
    }
    // operator[] inserts an empty slot on first request, which the next line fills. Later requests
    // return the same pointer.
    std::unique_ptr<VertexFormat>& slot = formats[mask];
    if (!slot) slot = std::make_unique<VertexFormat>(mask);
    return slot.get();
}

MeshBuffer* VertexFormatRegistry::CreateMeshBuffer() {
    auto* buffer = new MeshBuffer();
    meshBuffers.insert(buffer);
    return buffer;
}

void VertexFormatRegistry::ReleaseMeshBuffer(MeshBuffer* buffer) {
    if (buffer == nullptr) return;
    // A second release of the same pointer also lands here, because the first one already erased
    // it.
    if (meshBuffers.erase(buffer) == 0) {
        REPORT_ERROR("VertexFormatRegistry::ReleaseMeshBuffer", DiagnosticCodes::kInternal,
                     "Mesh buffer not made by this registry");
        return;
    }
    delete buffer;
}

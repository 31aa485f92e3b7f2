/*
 * Keeps one mesh's vertices and optional 32-bit indices both in GPU buffers made through the
 * OpenGL layer and in memory copies. SetFormat and SetIndexCount size the storage, re-creating a
 * GPU buffer only when its byte size changes, and refuse sizes beyond 32 bits; the upload methods
 * fill the mapped buffer and the memory copy from the same source. Draw binds the vertex buffer,
 * points each attribute the program reports at its element in the format, and draws indexed when
 * there is an index buffer.
 */
#include "render/MeshBuffer.h"

#include <cstring>
#include <limits>

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/Logger.h"
#include "render/OpenGLAPI.h"
#include "render/VertexFormat.h"

namespace {
// Sizes are stored in uint32_t, so 4,294,967,295 bytes is the largest buffer either method
// accepts.
constexpr uint64_t kMaxBufferBytes = std::numeric_limits<uint32_t>::max();
}

MeshBuffer::~MeshBuffer() {
    // Once the OpenGL layer is gone the GPU buffers are not deleted here.
    if (TheOpenGLAPI == nullptr) return;
    TheOpenGLAPI->DeleteBuffer(vertexBuffer);
    TheOpenGLAPI->DeleteBuffer(indexBuffer);
}

bool MeshBuffer::SetFormat(const VertexFormat* newFormat, uint32_t newVertexCount) {
    if (newFormat == nullptr) {
        REPORT_ERROR("MeshBuffer::SetFormat", DiagnosticCodes::kInternal, "No vertex format");
        return false;
    }
    // Computed in 64 bits so the product cannot wrap: 200,000,000 vertices of 32 bytes give
    // 6,400,000,000, which is refused.
    const uint64_t bytes = static_cast<uint64_t>(newVertexCount) * newFormat->stride;
    if (bytes > kMaxBufferBytes) {
        REPORT_ERROR("MeshBuffer::SetFormat", DiagnosticCodes::kOpenGL,
                     "%u vertices of %u bytes do not fit a vertex buffer", newVertexCount, newFormat->stride);
        return false;
    }
    format = newFormat;
    vertexCount = newVertexCount;
    // Same byte count, other format or count: the buffer and its memory copy are kept as they are;
    // otherwise the memory copy is zero-filled and the GPU buffer made anew, without data until
    // UploadVertices.
    if (bytes != vertexBytes) {
        vertexBytes = static_cast<uint32_t>(bytes);
        vertexData.assign(vertexBytes, 0);
        TheOpenGLAPI->DeleteBuffer(vertexBuffer);
        vertexBuffer = TheOpenGLAPI->CreateVertexBuffer(vertexBytes);
    }
    return true;
}

bool MeshBuffer::SetIndexCount(uint32_t count) {
    // An unchanged count keeps the buffer and the indices already uploaded.
    if (count == indexCount) return true;
    const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(uint32_t);
    if (bytes > kMaxBufferBytes) {
        REPORT_ERROR("MeshBuffer::SetIndexCount", DiagnosticCodes::kOpenGL, "%u indices do not fit an index buffer",
                     count);
        return false;
    }
    indexCount = count;
    TheOpenGLAPI->DeleteBuffer(indexBuffer);
    // With 0 the index buffer name is 0, which Draw takes as drawing in vertex order.
    indexBuffer = count != 0 ? TheOpenGLAPI->CreateIndexBuffer(static_cast<uint32_t>(bytes)) : 0;
    indexData.resize(count);
    return true;
}

void MeshBuffer::UploadVertices(const void* data) {
    // Nothing is copied, not even into memory, while there is no vertex storage.
    if (vertexBytes == 0 || vertexBuffer == 0) return;
    if (void* target = TheOpenGLAPI->MapVertexBuffer(vertexBuffer)) {
        std::memcpy(target, data, vertexBytes);
        TheOpenGLAPI->UnmapVertexBuffer();
    } else {
        REPORT_ERROR("MeshBuffer::UploadVertices", DiagnosticCodes::kOpenGL, "Cannot map the vertex buffer");
    }
    // The memory copy is written even when mapping failed, so it can differ from what the GPU
    // holds.
    std::memcpy(vertexData.data(), data, vertexBytes);
}

void MeshBuffer::UploadIndices(const uint32_t* indices) {
    if (indexCount == 0 || indexBuffer == 0) return;
    const size_t bytes = static_cast<size_t>(indexCount) * sizeof(uint32_t);
    if (void* target = TheOpenGLAPI->MapIndexBuffer(indexBuffer)) {
        std::memcpy(target, indices, bytes);
        TheOpenGLAPI->UnmapIndexBuffer();
    } else {
        REPORT_ERROR("MeshBuffer::UploadIndices", DiagnosticCodes::kOpenGL, "Cannot map the index buffer");
    }
    indexData.assign(indices, indices + indexCount);
}

void MeshBuffer::Draw(const std::vector<ShaderProgram::Attribute>& attributes, uint32_t instances,
                      DrawPrimitive primitive) const {
    // A mesh never given a format or buffer draws nothing.
    if (vertexBuffer == 0 || format == nullptr) return;
    TheOpenGLAPI->BindVertexBuffer(vertexBuffer);
    for (const ShaderProgram::Attribute& attribute : attributes) {
        const VertexElement* element = format->Element(attribute.index);
        if (element == nullptr) {
            // An array left enabled by an earlier mesh would still point into
            // that mesh's buffer and be read past its end; the attribute
            // reads its constant value instead.
            TheOpenGLAPI->DisableVertexAttribute(attribute.location);
            continue;
        }
        // The value type comes from the attribute kind, not from the program's declaration, so
        // every mesh feeds an attribute kind the same way.
        const ValueType valueType = kVertexAttributeValueType[static_cast<int>(attribute.index)];
        TheOpenGLAPI->EnableVertexAttribute(attribute.location, valueType, element->offset, format->stride);
    }
    // Indexed meshes draw indexCount indices; others draw vertexCount vertices.
    TheOpenGLAPI->Draw(indexBuffer, indexBuffer != 0 ? indexCount : vertexCount, primitive, instances);
}

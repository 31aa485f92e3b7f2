/*
 * Keeps a static mesh's data in one of two forms: a payload of vertices and indices held in
 * memory, or a finished MeshBuffer from the vertex-format registry. SetPayload and SetMesh each
 * discard the other form, and SetFailed discards both. Operate turns a waiting payload into a
 * buffer once OpenGL is available. The state field follows these moves through Empty, Waiting,
 * Ready and Failed.
 */
#include "nodes/scene/StaticMeshNode.h"

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/Logger.h"
#include "graph/NodeRegistry.h"
#include "render/MeshBuffer.h"
#include "render/OpenGLAPI.h"
#include "render/VertexFormat.h"

void StaticMeshNode::SetMesh(MeshBuffer* buffer) {
    // Releasing only when the pointer differs keeps SetMesh(meshBuffer) from freeing the buffer it
    // is about to keep.
    if (buffer != meshBuffer) TheVertexFormatRegistry->ReleaseMeshBuffer(meshBuffer);
    meshBuffer = buffer;
    payload.reset();
    // A null buffer leaves the node Empty, not Failed.
    state = buffer ? ResourceState::Ready : ResourceState::Empty;
    NotifyDependents(ValueChanged);
}

void StaticMeshNode::SetPayload(MeshPayload newPayload) {
    if (meshBuffer != nullptr) {
        TheVertexFormatRegistry->ReleaseMeshBuffer(meshBuffer);
        meshBuffer = nullptr;
    }
    payload = std::make_unique<MeshPayload>(std::move(newPayload));
    state = ResourceState::Waiting;
    // Marking the node unclean brings the evaluation in which Operate uploads the payload.
    clean = false;
    NotifyDependents(ValueChanged);
}

void StaticMeshNode::SetFailed() {
    // SetMesh(nullptr) releases the buffer and notifies dependents, and sets Empty, which the next
    // lines replace with Failed; without a buffer, no notification is sent.
    if (meshBuffer != nullptr) SetMesh(nullptr);
    payload.reset();
    state = ResourceState::Failed;
}

// Without a waiting payload, both globals and an available OpenGL, nothing changes: the node stays
// Waiting and tries again at a later evaluation.
void StaticMeshNode::Operate() {
    if (state != ResourceState::Waiting || TheVertexFormatRegistry == nullptr || TheOpenGLAPI == nullptr ||
        !TheOpenGLAPI->IsAvailable()) {
        return;
    }
    const VertexFormat* format = TheVertexFormatRegistry->GetFormat(payload->formatMask);
    MeshBuffer* buffer = TheVertexFormatRegistry->CreateMeshBuffer();
    // Any of three refusals ends in Failed with the payload dropped: no format for the mask, the
    // buffer rejecting the format and vertex count, or, when there are indices, rejecting their
    // count.
    if (format == nullptr || !buffer->SetFormat(format, payload->vertexCount) ||
        (!payload->indices.empty() && !buffer->SetIndexCount(static_cast<uint32_t>(payload->indices.size())))) {
        TheVertexFormatRegistry->ReleaseMeshBuffer(buffer);  // the reason is logged
        Diagnostic finding = MakeFinding(DiagnosticCodes::kOpenGL);
        finding.subject = this;
        RaiseFinding(finding, LOG_TAG("StaticMeshNode::Operate"),
                     "Static Mesh \"%s\": its buffer cannot be made; no mesh.", GetName().c_str());
        payload.reset();
        state = ResourceState::Failed;
        return;
    }
    // The node holds the buffer only after the uploads; a payload without indices uploads none.
    buffer->UploadVertices(payload->vertices.data());
    if (!payload->indices.empty()) buffer->UploadIndices(payload->indices.data());
    meshBuffer = buffer;
    payload.reset();
    state = ResourceState::Ready;
}

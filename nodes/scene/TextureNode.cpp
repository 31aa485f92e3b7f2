/*
 * Holds a texture record that the node owns, and tracks whether its OpenGL texture exists yet.
 * SetImage wraps in-memory pixels in a new record, which starts Waiting because its glName is 0.
 * When OpenGL is available, Operate checks the image size and either uploads it or marks the node
 * Failed. The record is freed whenever it is replaced and when the node is destroyed.
 */
#include "nodes/scene/TextureNode.h"

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/Logger.h"
#include "core/TextFormat.h"
#include "render/OpenGLAPI.h"
#include "render/Textures.h"

namespace {

// The state comes from the record alone: none is Empty, a nonzero glName is Ready, and any other
// record is Waiting.
ResourceState StateOf(const Texture* texture) {
    if (texture == nullptr) return ResourceState::Empty;
    return texture->glName != 0 ? ResourceState::Ready : ResourceState::Waiting;
}

}  // namespace

TextureNode::~TextureNode() { FreeTexture(value); }

void TextureNode::SetValue(Type newValue) {
    // Returning on the same pointer keeps the record from being freed and then kept.
    if (newValue == value) return;
    FreeTexture(value);
    value = newValue;
    state = StateOf(value);
    NotifyDependents(ValueChanged);
}

void TextureNode::SetImage(ImagePayload image) {
    auto* texture = new Texture();
    texture->format = image.format;
    texture->width = image.width;
    texture->height = image.height;
    texture->pixels = std::move(image.pixels);
    // byteSize is zeroed when no pixels were moved in, so the record never counts bytes it lacks.
    texture->byteSize = texture->pixels ? image.byteSize : 0;
    SetValue(texture);
    // SetValue has already set Waiting; unclean brings the evaluation whose Operate uploads it.
    clean = false;  // made at the next evaluation
}

void TextureNode::SetFailed() {
    // SetValue(nullptr) frees the record and notifies unless it was already null; Failed then
    // replaces the Empty it set.
    SetValue(nullptr);
    state = ResourceState::Failed;
}

void TextureNode::Operate() {
    if (state != ResourceState::Waiting || TheOpenGLAPI == nullptr || !TheOpenGLAPI->IsAvailable()) return;
    // A too-large image keeps its record, and GetValue still returns it; Failed stops Operate from
    // trying again.
    if (!ImageTextureFits(value->width, value->height, value->format)) {
        // The record stays, without a texture: what reads the value binds none.
        // The finding names the node; the log's line names it itself.
        Diagnostic finding = MakeFinding(DiagnosticCodes::kOpenGL);
        finding.subject = this;
        finding.message = FormatText("a %d x %d image is larger than this OpenGL holds (sides up to %d); no texture.",
                                     value->width, value->height, TheOpenGLAPI->GetMaxTextureSize());
        Diagnostics::Get().Report(finding, LOG_TAG("TextureNode::Operate"),
                                  "Texture \"" + GetName() + "\": " + finding.message);
        state = ResourceState::Failed;
        return;
    }
    UploadImageTexture(*value);
    // Ready now matches what StateOf would say, given that the upload gives the record its OpenGL
    // texture.
    state = ResourceState::Ready;
}

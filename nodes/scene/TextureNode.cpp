// The "Texture" constant node (registered in graph/StaticValueNodes.cpp):
// the part that makes and frees its texture through the OpenGL layer.
#include "core/Logger.h"
#include "graph/ValueNode.h"
#include "render/OpenGLAPI.h"
#include "render/Textures.h"

namespace {

ResourceState StateOf(const Texture* texture) {
    if (texture == nullptr) return ResourceState::Empty;
    return texture->glName != 0 ? ResourceState::Ready : ResourceState::Waiting;
}

}  // namespace

StaticValueNode<kTexture>::~StaticValueNode() { FreeTexture(value); }

void StaticValueNode<kTexture>::SetValue(Type newValue) {
    if (newValue == value) return;
    FreeTexture(value);
    value = newValue;
    state = StateOf(value);
    NotifyDependents(ValueChanged);
}

void StaticValueNode<kTexture>::SetImage(ImagePayload image) {
    auto* texture = new Texture();
    texture->format = image.format;
    texture->width = image.width;
    texture->height = image.height;
    texture->pixels = std::move(image.pixels);
    texture->byteSize = texture->pixels ? image.byteSize : 0;
    SetValue(texture);
    clean = false;  // made at the next evaluation
}

void StaticValueNode<kTexture>::SetFailed() {
    SetValue(nullptr);
    state = ResourceState::Failed;
}

void StaticValueNode<kTexture>::Operate() {
    if (state != ResourceState::Waiting || TheOpenGLAPI == nullptr || !TheOpenGLAPI->IsAvailable()) return;
    if (!ImageTextureFits(value->width, value->height, value->format)) {
        // The record stays, without a texture: what reads the value binds none.
        LOG_ERROR("StaticValueNode<kTexture>::Operate",
                  "Texture \"%s\": a %d x %d image is larger than this OpenGL holds (sides up to %d); no texture.",
                  GetName().c_str(), value->width, value->height, TheOpenGLAPI->GetMaxTextureSize());
        state = ResourceState::Failed;
        return;
    }
    UploadImageTexture(*value);
    state = ResourceState::Ready;
}

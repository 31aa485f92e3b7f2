// The "Texture" constant node: a texture value that owns its record. SetValue
// takes the new record and frees the one it replaces, and the node frees its
// record when it goes away, through the OpenGL layer. A texture the node does
// not own (a render target's) must never be given to it.
//
// A document's image arrives as pixels in memory (SetImage, no OpenGL): the
// value is then a record with those pixels and no OpenGL texture yet, which
// the node makes when it is first evaluated with a context current. GetState
// tells whether that happened.
#pragma once

#include "core/ResourcePayloads.h"
#include "graph/ValueNode.h"

class TextureNode final : public ValueNode<kTexture> {
public:
    using Type = Texture*;
    TextureNode() = default;
    ~TextureNode() override;
    const void* GetValue() override { return &value; }
    // Takes ownership of `newValue`; the same pointer again changes nothing.
    // A record with an OpenGL texture is ready, one without waits for the
    // node's evaluation, none is empty.
    void SetValue(Type newValue);
    // Replaces the value with a record holding `image` (state Waiting).
    void SetImage(ImagePayload image);
    // No texture, because its data was refused (the reason is logged).
    void SetFailed();
    ResourceState GetState() const { return state; }
    // Makes the OpenGL texture of a waiting image when a context is current;
    // fails (logged) when the image is larger than this OpenGL can hold.
    void Operate() override;

private:
    Type value = nullptr;
    ResourceState state = ResourceState::Empty;
};

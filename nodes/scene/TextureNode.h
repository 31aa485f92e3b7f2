// The "Texture" constant node: a texture value that owns its record. SetValue
// takes the new record and frees the one it replaces, and the node frees its
// record when it goes away, through the OpenGL layer. A texture the node does
// not own (a render target's) must never be given to it.
#pragma once

#include "graph/ValueNode.h"

class TextureNode final : public ValueNode<kTexture> {
public:
    using Type = Texture*;
    TextureNode() = default;
    ~TextureNode() override;
    const void* GetValue() override { return &value; }
    // Takes ownership of `newValue`; the same pointer again changes nothing.
    void SetValue(Type newValue);

private:
    Type value = nullptr;
};

#include "nodes/scene/TextureNode.h"

#include "render/Textures.h"

TextureNode::~TextureNode() { FreeTexture(value); }

void TextureNode::SetValue(Type newValue) {
    if (newValue == value) return;
    FreeTexture(value);
    value = newValue;
    NotifyDependents(ValueChanged);
}

// The "Texture" constant node (registered in graph/StaticValueNodes.cpp):
// the part that frees its record through the OpenGL layer.
#include "graph/ValueNode.h"
#include "render/Textures.h"

StaticValueNode<kTexture>::~StaticValueNode() { FreeTexture(value); }

void StaticValueNode<kTexture>::SetValue(Type newValue) {
    if (newValue == value) return;
    FreeTexture(value);
    value = newValue;
    NotifyDependents(ValueChanged);
}

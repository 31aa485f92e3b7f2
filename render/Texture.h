// The Texture record: a texture made by the OpenGL layer, the value a
// "texture" slot carries.
#pragma once

#include <cstdint>
#include <memory>

#include "core/PixelFormat.h"

// A texture made by the OpenGL layer. `pixels` is a CPU copy (null for
// render targets); the record owns it.
struct Texture {
    int format = kTextureRGBA8;
    int width = 0;
    int height = 0;
    std::unique_ptr<uint8_t[]> pixels;
    uint32_t byteSize = 0;
    uint32_t glName = 0;
    bool multisampled = false;
};

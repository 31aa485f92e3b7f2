// Pixel formats of images and textures, shared by the CPU-side image data
// and the OpenGL layer.
#pragma once

#include <cstdint>

// Pixel format codes: 0 RGBA8, 1 RGBA16, 2 RGBA16F, 3 RGBA32F, 4 depth (32-bit float).
enum TextureFormat : int {
    kTextureRGBA8 = 0,
    kTextureRGBA16 = 1,
    kTextureRGBA16F = 2,
    kTextureRGBA32F = 3,
    kTextureDepth32F = 4,
};

int BytesPerPixel(int format);

// The byte size of a width × height image of `format`; false for a negative
// side, an unknown format, or a size beyond 2 GiB.
bool TextureByteSize(int width, int height, int format, uint32_t& bytes);

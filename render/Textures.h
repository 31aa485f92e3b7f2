// Texture records (render/Texture.h) made and freed through the OpenGL
// layer: render-target textures (no CPU copy) and document images (which keep
// their pixels). Records are plain heap objects: whoever creates one frees it
// with FreeTexture (the "Texture" node, RenderTargets).
#pragma once

#include <cstdint>
#include <memory>

#include "render/Texture.h"

// TextureByteSize (core/PixelFormat.h) gives a texture's byte count.

// No mipmaps; repeat or clamp-to-edge. `data` (or null) holds the pixels to
// upload; the record keeps no copy (byteSize 0).
Texture* CreateTargetTexture(int width, int height, int format, const void* data, bool multisampled, bool repeat);

// A mipmapped, repeating image. The record takes `data` as its pixels; when
// given it must hold exactly TextureByteSize bytes. Null (logged) when the
// size cannot be held: negative, larger than OpenGL's maximum texture size,
// or a byte count that overflows.
Texture* CreateImageTexture(int width, int height, int format, std::unique_ptr<uint8_t[]> data);

// Whether OpenGL can hold a width × height image of `format`: a byte count
// TextureByteSize accepts and sides up to OpenGL's maximum texture size.
// False before the engine is started.
bool ImageTextureFits(int width, int height, int format);

// Makes the OpenGL texture (mipmapped, repeating) of an image record that has
// none yet, from its pixels when it has them. The record's size must fit
// (ImageTextureFits); a record that already has its texture is left alone.
void UploadImageTexture(Texture& texture);

// Deletes the OpenGL texture and frees the pixels and the record; null does nothing.
void FreeTexture(Texture* texture);

/*
 * Makes and frees Texture records through TheOpenGLAPI. A render target gets its OpenGL texture at
 * once, with optional pixels uploaded but not kept. An image is first checked by ImageTextureFits,
 * then keeps its pixels as the record's CPU copy and gets a mipmapped, repeating texture from
 * UploadImageTexture. FreeTexture deletes the OpenGL name when the layer still exists, then the
 * record.
 */
#include "render/Textures.h"

#include <cstdint>
#include <limits>

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/Logger.h"
#include "render/OpenGLAPI.h"

// The OpenGL layer must be up: TheOpenGLAPI is used here without a null check.
Texture* CreateTargetTexture(int width, int height, int format, const void* data, bool multisampled, bool repeat) {
    auto* texture = new Texture();
    texture->format = format;
    texture->width = width;
    texture->height = height;
    texture->multisampled = multisampled;
    texture->glName = TheOpenGLAPI->CreateTexture(width, height, format, multisampled, repeat, false);
    // A multisampled texture has no level to upload into.
    if (data != nullptr && !multisampled) TheOpenGLAPI->UpdateTexture(texture->glName, width, height, format, data);
    return texture;
}

bool ImageTextureFits(int width, int height, int format) {
    if (TheOpenGLAPI == nullptr) return false;
    uint32_t bytes = 0;
    const int maxSize = TheOpenGLAPI->GetMaxTextureSize();
    // The byte count is thrown away; only TextureByteSize's acceptance matters. With a maximum
    // side of 16384, a 20000 × 10 image fails on its width even when its byte count fits.
    return TextureByteSize(width, height, format, bytes) && width <= maxSize && height <= maxSize;
}

void UploadImageTexture(Texture& texture) {
    // A nonzero name means the texture already exists, so a second call does not make a second
    // one.
    if (texture.glName != 0) return;
    texture.glName = TheOpenGLAPI->CreateTexture(texture.width, texture.height, texture.format, false, true, true);
    // A record without pixels still gets its texture, with its contents left unfilled.
    if (texture.pixels) {
        TheOpenGLAPI->UpdateTexture(texture.glName, texture.width, texture.height, texture.format,
                                    texture.pixels.get());
    }
}

Texture* CreateImageTexture(int width, int height, int format, std::unique_ptr<uint8_t[]> data) {
    // This is checked first because the error text below calls GetMaxTextureSize.
    if (TheOpenGLAPI == nullptr) {
        REPORT_ERROR("CreateImageTexture", DiagnosticCodes::kInternal, "The engine is not started; no texture.");
        return nullptr;
    }
    uint32_t bytes = 0;
    // TextureByteSize is called again because ImageTextureFits does not return the byte count, and
    // byteSize needs it.
    if (!ImageTextureFits(width, height, format) || !TextureByteSize(width, height, format, bytes)) {
        REPORT_ERROR("CreateImageTexture", DiagnosticCodes::kOpenGL,
                     "Cannot hold a %d x %d texture of format %d (sides 0 to %d)", width, height, format,
                     TheOpenGLAPI->GetMaxTextureSize());
        return nullptr;
    }
    auto* texture = new Texture();
    texture->format = format;
    texture->width = width;
    texture->height = height;
    // Without data, pixels stays null and byteSize stays 0.
    if (data) {
        texture->pixels = std::move(data);
        texture->byteSize = bytes;
    }
    UploadImageTexture(*texture);
    return texture;
}

void FreeTexture(Texture* texture) {
    if (texture == nullptr) return;
    // After the engine shut-down the context may be gone; the record is
    // still freed.
    if (TheOpenGLAPI != nullptr) TheOpenGLAPI->DeleteTexture(texture->glName);
    // The caller's pointer dangles from here on.
    delete texture;
}

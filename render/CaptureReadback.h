// Reading the finished video frame back from the GPU.
//
// In video mode every frame ends in the render targets' capture image
// (RenderTargets::captureColor, RGBA8, 1920 × 1080). ReadCaptureImage copies
// it into memory as 4-byte pixels in blue, green, red, alpha order, bottom
// row first (OpenGL's order), ready for an image encoder.
#pragma once

#include <cstddef>
#include <cstdint>

class RenderTargets;

enum class CaptureReadPath {
    Automatic,     // TextureImage on OpenGL 4.5 and later, Framebuffer before
    TextureImage,  // glGetTextureImage (OpenGL 4.5): straight from the texture
    Framebuffer,   // glReadPixels from the capture framebuffer (OpenGL 4.3)
};

// Byte size of the capture image: width × height × 4; 0 without one.
size_t CaptureImageSize(const RenderTargets& targets);

// Fills `pixels` (byteSize bytes, at least CaptureImageSize) with the
// capture image. Logs and returns false when the targets have no capture
// image (live mode), the buffer is too small, or OpenGL reports an error.
bool ReadCaptureImage(RenderTargets& targets, uint8_t* pixels, size_t byteSize,
                      CaptureReadPath path = CaptureReadPath::Automatic);

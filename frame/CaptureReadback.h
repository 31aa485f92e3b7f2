// Reading the finished video frame back from the GPU.
//
// In video mode every frame ends in the render targets' capture image
// (RenderTargets::captureColor, RGBA8, 1920 × 1080 for the player).
// ReadCaptureImage copies it into memory as 4-byte pixels in blue, green,
// red, alpha order, bottom row first (OpenGL's order), ready for an image
// encoder; CaptureImage does it frame after frame into one buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

// The capture image of one set of render targets, read back frame after
// frame into a buffer allocated once, before the first frame.
class CaptureImage {
public:
    explicit CaptureImage(RenderTargets& targets);

    // Reads the finished frame; logs and returns false as ReadCaptureImage does.
    bool Read();

    // width × height pixels as ReadCaptureImage writes them (blue, green,
    // red, alpha; bottom row first).
    const uint8_t* Pixels() const { return pixels.data(); }
    int Width() const { return width; }
    int Height() const { return height; }

private:
    RenderTargets& targets;
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
};

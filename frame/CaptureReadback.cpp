/*
 * Copies the video capture texture into caller memory. CaptureImageSize derives the byte count
 * from captureColor. ReadCaptureImage checks that a capture image, a large enough buffer and the
 * OpenGL layer all exist, then picks a read path and reads. CaptureImage sizes its buffer once, at
 * construction, and reads into it on each call.
 */
#include "frame/CaptureReadback.h"

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/Logger.h"
#include "frame/RenderTargets.h"
#include "render/OpenGLAPI.h"

size_t CaptureImageSize(const RenderTargets& targets) {
    const Texture* image = targets.captureColor;
    if (image == nullptr || image->width <= 0 || image->height <= 0) return 0;
    // The sizes are multiplied as size_t; for example 1920 × 1080 × 4 gives 8,294,400 bytes.
    return static_cast<size_t>(image->width) * static_cast<size_t>(image->height) * 4;
}

bool ReadCaptureImage(RenderTargets& targets, uint8_t* pixels, size_t byteSize, CaptureReadPath path) {
    const Texture* image = targets.captureColor;
    const size_t needed = CaptureImageSize(targets);
    // RenderTargets makes screenFramebuffer only in video mode, so zero here means live mode.
    if (needed == 0 || targets.screenFramebuffer == 0) {
        REPORT_ERROR("ReadCaptureImage", DiagnosticCodes::kInternal,
                     "There is no capture image to read (the render targets are not in video mode).");
        return false;
    }
    if (pixels == nullptr || byteSize < needed) {
        REPORT_ERROR("ReadCaptureImage", DiagnosticCodes::kInternal,
                     "The buffer holds %zu bytes; the capture image needs %zu.", byteSize, needed);
        return false;
    }
    if (TheOpenGLAPI == nullptr) {
        REPORT_ERROR("ReadCaptureImage", DiagnosticCodes::kInternal,
                     "The engine is not started: no capture image to read.");
        return false;
    }
    // Automatic is settled on each call, according to what the OpenGL layer reports it can read.
    if (path == CaptureReadPath::Automatic)
        path = TheOpenGLAPI->CanReadTextureImage() ? CaptureReadPath::TextureImage : CaptureReadPath::Framebuffer;

    const uint32_t error =
        path == CaptureReadPath::TextureImage
            ? TheOpenGLAPI->ReadTextureImage(image->glName, needed, pixels)
            : TheOpenGLAPI->ReadFramebufferPixels(targets.screenFramebuffer, image->width, image->height, pixels);
    if (error != 0) {
        REPORT_ERROR("ReadCaptureImage", DiagnosticCodes::kOpenGL,
                     "Reading the capture image failed: OpenGL error 0x%x.", error);
        return false;
    }
    return true;
}

// With no capture image the buffer is empty and width and height stay 0; Read then fails with the
// "no capture image" report.
CaptureImage::CaptureImage(RenderTargets& targets) : targets(targets), pixels(CaptureImageSize(targets), 0) {
    if (!pixels.empty()) {
        width = targets.captureColor->width;
        height = targets.captureColor->height;
    }
}

// The buffer keeps its construction size. If the targets are later recreated larger, the size
// check in ReadCaptureImage rejects the read.
bool CaptureImage::Read() { return ReadCaptureImage(targets, pixels.data(), pixels.size()); }

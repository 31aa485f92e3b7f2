/*
 * Maps format codes to pixel sizes and checks that an image's byte count fits.
 */
#include "core/PixelFormat.h"

#include <cstdint>
#include <limits>

int BytesPerPixel(int format) {
    switch (format) {
        case kTextureRGBA8: return 4;
        case kTextureRGBA16: return 8;
        case kTextureRGBA16F: return 8;
        case kTextureRGBA32F: return 16;
        case kTextureDepth32F: return 4;
        // 0 marks an unknown code, which TextureByteSize treats as a failure.
        default: return 0;
    }
}

bool TextureByteSize(int width, int height, int format, uint32_t& bytes) {
    const int pixelBytes = BytesPerPixel(format);
    if (width < 0 || height < 0 || pixelBytes == 0) return false;
    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * static_cast<uint64_t>(pixelBytes);
    // The product is taken in 64 bits so it cannot wrap; for example, 16384 × 16384 RGBA32F is 4
    // GiB and is refused.
    if (count > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
    bytes = static_cast<uint32_t>(count);
    return true;
}

#include "core/PixelFormat.h"

int BytesPerPixel(int format) {
    switch (format) {
        case kTextureRGBA8: return 4;
        case kTextureRGBA16: return 8;
        case kTextureRGBA16F: return 8;
        case kTextureRGBA32F: return 16;
        case kTextureDepth32F: return 4;
        default: return 0;
    }
}

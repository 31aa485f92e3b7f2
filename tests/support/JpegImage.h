// Decodes a JPEG file for tests that check what the player wrote: size,
// and pixels by position, top row first.
#pragma once

#include <turbojpeg.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "tests/support/FileBytes.h"

struct JpegImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;  // top row first, 4 bytes a pixel
    std::string error;          // why Load failed

    struct Pixel {
        int b, g, r;
    };
    // (x, y) with y = 0 the top row.
    Pixel At(int x, int y) const {
        const uint8_t* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
        return Pixel{p[0], p[1], p[2]};
    }

    static JpegImage Load(const std::string& path) {
        JpegImage image;
        const std::string text = FileBytes(path);
        const std::vector<unsigned char> bytes(text.begin(), text.end());
        if (bytes.empty()) {
            image.error = "cannot read " + path;
            return image;
        }
        tjhandle decoder = tjInitDecompress();
        int subsampling = 0, colorspace = 0;
        if (tjDecompressHeader3(decoder, bytes.data(), bytes.size(), &image.width, &image.height, &subsampling,
                                &colorspace) != 0) {
            image.error = std::string("not a JPEG: ") + tjGetErrorStr2(decoder);
        } else {
            image.bgra.resize(static_cast<size_t>(image.width) * image.height * 4);
            if (tjDecompress2(decoder, bytes.data(), bytes.size(), image.bgra.data(), image.width, 0, image.height,
                              TJPF_BGRA, 0) != 0) {
                image.error = std::string("cannot decode: ") + tjGetErrorStr2(decoder);
                image.bgra.clear();
            }
        }
        tjDestroy(decoder);
        if (!image.error.empty()) image.width = image.height = 0;
        return image;
    }
};

// True when a decoded colour is within `tolerance` of (r, g, b) in every channel.
inline bool Near(const JpegImage::Pixel& p, int r, int g, int b, int tolerance = 24) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

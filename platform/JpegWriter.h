// Writes 8-bit BGRA images as baseline JPEG files (TurboJPEG, 4:2:0).
//
// One writer encodes any number of frames and reuses its encoder and its
// output buffer, so that writing a video frame by frame allocates nothing
// after the first frame. A frame either lands complete on disk or not at
// all: a failed write (no such folder, no permission, disk full) removes
// what was written and returns false with the reason in GetLastError().
// WriteComplete also keeps the final name free of a half-written frame
// while it is being written (an interruption, a crash).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/RowOrder.h"

namespace Platform {

class JpegWriter {
public:
    static constexpr int kDefaultQuality = 95;

    explicit JpegWriter(int quality = kDefaultQuality);
    ~JpegWriter();
    JpegWriter(const JpegWriter&) = delete;
    JpegWriter& operator=(const JpegWriter&) = delete;

    // False when the encoder could not be created (GetLastError says why).
    bool IsReady() const { return encoder != nullptr; }

    // Encodes width × height pixels of 4 bytes each (blue, green, red,
    // alpha; alpha is dropped), rows packed, and writes the file. The file's
    // top row is the image's top row whatever the memory order.
    bool Write(const std::string& path, const uint8_t* bgra, int width, int height, RowOrder order);

    // Writes the image as Write does, but under "PATH.partial", flushed to
    // the disk and then renamed to PATH (core/PartialFile.h): PATH is
    // either the complete new image or, after a failure, what it held
    // before; the partial file does not stay. GetLastError names PATH.
    bool WriteComplete(const std::string& path, const uint8_t* bgra, int width, int height, RowOrder order);

    const std::string& GetLastError() const { return lastError; }

private:
    // Encodes into `buffer`; its size in `size`.
    bool Encode(const std::string& path, const uint8_t* bgra, int width, int height, RowOrder order,
                unsigned long& size);
    // Writes the encoded image to `file`; errors name `path`.
    bool Store(const std::string& file, const std::string& path, unsigned long size);

    void* encoder = nullptr;  // tjhandle
    unsigned char* buffer = nullptr;
    unsigned long bufferSize = 0;
    int quality;
    std::string lastError;
};

}  // namespace Platform

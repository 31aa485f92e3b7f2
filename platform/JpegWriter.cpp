#include "platform/JpegWriter.h"

#include <sys/stat.h>
#include <turbojpeg.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/PartialFile.h"

namespace Platform {

JpegWriter::JpegWriter(int quality) : quality(quality) {
    encoder = tjInitCompress();
    if (encoder == nullptr) lastError = std::string("cannot create the JPEG encoder: ") + tjGetErrorStr2(nullptr);
}

JpegWriter::~JpegWriter() {
    if (buffer != nullptr) tjFree(buffer);
    if (encoder != nullptr) tjDestroy(encoder);
}

bool JpegWriter::Encode(const std::string& path, const uint8_t* bgra, int width, int height, RowOrder order,
                        unsigned long& size) {
    if (encoder == nullptr) return false;  // lastError says why since construction
    if (bgra == nullptr || width <= 0 || height <= 0) {
        lastError = "\"" + path + "\": no image to write";
        return false;
    }
    // The buffer of the previous frame is reused; TurboJPEG grows it when a
    // frame does not fit. bufferSize must name its capacity on the way in.
    size = bufferSize;
    int flags = order == RowOrder::BottomFirst ? TJFLAG_BOTTOMUP : 0;
    if (tjCompress2(encoder, bgra, width, width * 4, height, TJPF_BGRA, &buffer, &size, TJSAMP_420, quality,
                    flags) != 0) {
        lastError = "\"" + path + "\": cannot encode the image: " + tjGetErrorStr2(encoder);
        return false;
    }
    if (size > bufferSize) bufferSize = size;
    return true;
}

bool JpegWriter::Store(const std::string& fileName, const std::string& path, unsigned long size) {
    FILE* file = std::fopen(fileName.c_str(), "wb");
    if (file == nullptr) {
        lastError = "cannot create \"" + fileName + "\": " + std::strerror(errno);
        return false;
    }
    // Only a regular file that this write created or replaced is removed
    // after a failure; a device such as /dev/full stays.
    struct stat info {};
    const bool regularFile = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
    bool written = std::fwrite(buffer, 1, size, file) == size;
    int writeError = written ? 0 : errno;
    // Data that fit into the stream's buffer reaches the disk only here, so
    // a full disk may show itself at the flush or the close.
    if (written && std::fflush(file) != 0) {
        written = false;
        writeError = errno;
    }
    if (std::fclose(file) != 0 && written) {
        written = false;
        writeError = errno;
    }
    if (!written) {
        if (regularFile) std::remove(fileName.c_str());
        lastError = "cannot write \"" + path + "\": " + std::strerror(writeError);
        return false;
    }
    return true;
}

bool JpegWriter::Write(const std::string& path, const uint8_t* bgra, int width, int height, RowOrder order) {
    unsigned long size = 0;
    return Encode(path, bgra, width, height, order, size) && Store(path, path, size);
}

bool JpegWriter::WriteComplete(const std::string& path, const uint8_t* bgra, int width, int height,
                               RowOrder order) {
    unsigned long size = 0;
    return Encode(path, bgra, width, height, order, size) && Store(System::PartialPath(path), path, size) &&
           System::CommitPartialFile(path, lastError);
}

}  // namespace Platform

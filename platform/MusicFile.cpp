#include "platform/MusicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/MediaMux.h"

namespace Platform {

namespace {

// An MPEG audio frame header: eleven set sync bits, then a version and layer
// that exist.
bool IsFrameHeader(const unsigned char* p) {
    return p[0] == 0xFF && (p[1] & 0xE0) == 0xE0 && (p[1] & 0x18) != 0x08 && (p[1] & 0x06) != 0x00 &&
           (p[2] & 0xF0) != 0xF0;
}

// Whether the first bytes look like an MP3 file: an ID3v2 tag or a frame
// header at the start.
bool LooksLikeMp3(const std::vector<unsigned char>& head) {
    if (head.size() >= 3 && std::memcmp(head.data(), "ID3", 3) == 0) return true;
    return head.size() >= 4 && IsFrameHeader(head.data());
}

// Whether the bytes are text: no control characters but white space, and
// UTF-8 beyond ASCII taken as text too.
bool LooksLikeText(const std::vector<unsigned char>& head) {
    for (const unsigned char c : head)
        if (c < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f') return false;
    return true;
}

}  // namespace

MusicFileInfo ReadMusicFile(const std::string& path) {
    MusicFileInfo info;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        info.missing = errno == ENOENT;
        info.problem = std::string("cannot be read (") + std::strerror(errno) + ")";
        return info;
    }
    std::vector<unsigned char> head(4096);
    head.resize(std::fread(head.data(), 1, head.size(), file));
    std::fclose(file);
    if (head.empty()) {
        info.problem = "is empty: it holds no music";
        return info;
    }
    if (!LooksLikeMp3(head)) {
        info.problem = LooksLikeText(head) ? "is not an MP3 file (it holds text)" : "is not an MP3 file";
        return info;
    }
    info.playable = true;
    // The length, from the demuxer (which estimates it from the bit rate
    // when the file does not say it).
    std::string unopened;
    if (!Media::OpenLibraries(unopened)) return info;  // the length stays unknown
    AVFormatContext* input = nullptr;
    if (Media::FF().avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) return info;
    if (Media::FF().avformat_find_stream_info(input, nullptr) >= 0 && input->duration > 0)
        info.seconds = static_cast<double>(input->duration) / AV_TIME_BASE;
    Media::FF().avformat_close_input(&input);
    return info;
}

}  // namespace Platform

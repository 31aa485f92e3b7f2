// What writing an MP4 file takes on FFmpeg's libraries, shared by the video
// writer and the segment join: the file written under a temporary name
// beside its final one and renamed when complete, and the music copied into
// it packet by packet, without re-encoding, from its first sample.
//
// Internal to platform/: the headers its users see do not show FFmpeg.
#pragma once

#include <cstdint>
#include <string>

#include "platform/FFmpegLibraries.h"

namespace Platform::Media {

// FFmpeg's text for one of its error codes.
std::string ErrorText(int code);

// An MP4 file being written. It lies under "PATH.partial" until Finish
// renames it to PATH; an output destroyed before that removes the partial
// file, so no truncated video ever stands under its final name.
class Mp4Output {
public:
    Mp4Output() = default;
    ~Mp4Output();
    Mp4Output(const Mp4Output&) = delete;
    Mp4Output& operator=(const Mp4Output&) = delete;

    // Sets up the muxer; streams are added to Context() before Start.
    bool Create(const std::string& path, std::string& error);
    AVFormatContext* Context() { return context; }
    // Creates the partial file and writes the header. The muxer may change
    // the streams' time bases here: packets are rescaled after it.
    bool Start(std::string& error);
    // Writes a packet whose timestamps are in its stream's time base
    // (interleaved with the other streams by the muxer; the packet is
    // taken over and left blank).
    bool Write(AVPacket* packet, std::string& error);
    // Writes the index (moved to the front of the file for streaming),
    // closes the file and renames it to its final name.
    bool Finish(std::string& error);

private:
    void Close();

    AVFormatContext* context = nullptr;
    std::string finalPath;
    std::string partialPath;
    bool fileOpen = false;
};

// The audio stream of a music file (an MP3 as the player plays it), copied
// into an output. Its first sample lands at time 0 of the output: the
// encoder's start padding (the first samples an MP3 decoder drops) is kept
// in front of time 0, where the MP4's edit list tells players to skip it.
class MusicTrack {
public:
    MusicTrack() = default;
    ~MusicTrack();
    MusicTrack(const MusicTrack&) = delete;
    MusicTrack& operator=(const MusicTrack&) = delete;

    // Opens the file and finds its audio; false when it cannot be read or
    // an MP4 cannot carry its codec.
    bool Open(const std::string& path, std::string& error);
    // Adds the audio stream to `output` (before its Start).
    bool AddTo(Mp4Output& output, std::string& error);
    // Copies the packets that start before `end` (in `base` units) and have
    // not been copied yet. The music ending earlier is no error.
    bool CopyUntil(int64_t end, AVRational base, Mp4Output& output, std::string& error);

private:
    AVFormatContext* input = nullptr;
    AVStream* source = nullptr;
    AVStream* target = nullptr;
    AVPacket* pending = nullptr;  // read, not yet due
    bool havePending = false;
    bool ended = false;
    int64_t startPadding = 0;  // in the source's time base
    std::string path;
};

}  // namespace Platform::Media

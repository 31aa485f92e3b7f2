// Joins videos written by VideoWriter for consecutive stretches of frames
// (segments of one render) into one MP4, without re-encoding: the video
// packets of the segments in order, their timestamps made continuous, and
// the music copied in from its first sample to the end of the video, as
// VideoWriter does. The segments' own audio is left out.
//
// The segments must carry the same H.264 stream (size, format, rate and
// encoder headers), as segments of one `lumo render` command line do.
// The result is written under "PATH.partial" and renamed when complete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

struct ConcatResult {
    bool ok = false;
    int64_t frames = 0;  // video frames written
    double seconds = 0;  // the video's length
    std::string error;   // why it failed
    // What failed: a segment or the music could not be read, a segment does
    // not continue the first, or the output could not be written.
    enum class Fault { kNone, kUnreadableInput, kMismatch, kOutput } fault = Fault::kNone;
};

// `music` empty: a silent video.
ConcatResult ConcatVideos(const std::vector<std::string>& segments, const std::string& music,
                          const std::string& path);

}  // namespace Platform

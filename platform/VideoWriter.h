// Writes rendered frames as an MP4 video: H.264 (libx264, yuv420p, BT.709,
// constant frame rate, quality by CRF) with the music's packets copied in
// beside it, without re-encoding, from its first sample to the end of the
// video.
//
// Encoding runs on a thread of its own: Write copies the frame into a short
// queue and returns, so that the next frame renders while this one is
// encoded; it waits only when the encoder falls a few frames behind.
//
// The file lies under "PATH.partial" while it is written and is renamed to
// PATH by Finish: a writer destroyed before (a failure, an interruption that
// does not finish) leaves no file behind. Finish after any number of frames
// gives a video that plays up to the last frame written.
//
//   VideoWriter video;
//   if (!video.Open("out.mp4", {1920, 1080, 60.0, 18, "demo.mp3"})) Fail(video.GetLastError());
//   for (...) if (!video.Write(pixels, RowOrder::BottomFirst)) break;
//   if (!video.Finish()) Fail(video.GetLastError());
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/RowOrder.h"

namespace Platform {

struct VideoSettings {
    static constexpr int kDefaultCrf = 18;
    int width = 0;  // even, like the height (yuv420p halves both for colour)
    int height = 0;
    double fps = 60.0;
    int crf = kDefaultCrf;  // 0 (lossless) to 51; 18 looks like the source
    std::string music;      // an audio file an MP4 can carry (MP3); empty: a silent video
};

class VideoWriter {
public:
    VideoWriter();
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Sets up the encoder, opens the music and creates the partial file.
    // False (GetLastError says why) for sides that are not even and
    // positive, a rate that is not positive, a music file that cannot be
    // read or carried, or a file that cannot be created.
    bool Open(const std::string& path, const VideoSettings& settings);

    // Queues the next frame: width × height pixels of 4 bytes (blue, green,
    // red, alpha; alpha is dropped), rows packed. False once encoding or
    // writing has failed.
    bool Write(const uint8_t* bgra, RowOrder order);

    // Encodes what is queued, adds the music up to the video's end, writes
    // the index and gives the file its name. False when that fails (the
    // partial file is removed).
    bool Finish();

    // Frames given to Write so far.
    int64_t Frames() const { return frames; }
    const std::string& GetLastError() const { return lastError; }

private:
    struct Encoder;
    std::unique_ptr<Encoder> encoder;
    int64_t frames = 0;
    std::string lastError;
};

}  // namespace Platform

#include "app/Player.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/Logger.h"
#include "frame/CaptureReadback.h"
#include "frame/RenderTargets.h"
#include "platform/JpegWriter.h"
#include "platform/Window.h"

namespace {

constexpr const char* kFrameFileFormat = "videodump-%08d.jpeg";
constexpr int kJpegQuality = 95;
constexpr float kVideoFramesPerTimeUnit = 60.0f;

// Video mode: reads the finished frame back and writes it as a JPEG file.
class FrameWriter {
public:
    explicit FrameWriter(RenderTargets& targets) : capture(targets), jpeg(kJpegQuality) {}

    bool IsReady() const { return jpeg.IsReady(); }
    const std::string& GetLastError() const { return jpeg.GetLastError(); }

    bool Write(uint32_t frameIndex) {
        char name[64];
        std::snprintf(name, sizeof name, kFrameFileFormat, static_cast<int>(frameIndex));
        if (!capture.Read()) {
            REPORT_ERROR("WinMain", DiagnosticCodes::kCannotWrite,
                         "Cannot write \"%s\": the frame could not be read back. Stopping.", name);
            return false;
        }
        // OpenGL's rows come bottom first; the encoder writes them top first.
        // The file gets its name only once it is complete: a full disk or an
        // interruption leaves no truncated frame under it.
        if (!jpeg.WriteComplete(name, capture.Pixels(), capture.Width(), capture.Height(),
                                Platform::RowOrder::BottomFirst)) {
            REPORT_ERROR("WinMain", DiagnosticCodes::kCannotWrite, "Cannot write frame %u (%s). Stopping.", frameIndex,
                         jpeg.GetLastError().c_str());
            return false;
        }
        return true;
    }

private:
    CaptureImage capture;  // its buffer is allocated once, before the first frame
    Platform::JpegWriter jpeg;
};

// The player's time: live, the milliseconds since the music started at the
// document's tempo; in video mode, 60 frames per time unit. At most one
// window event is handled per frame.
class PlayerClock : public FrameClock {
public:
    PlayerClock(ProductionSession& session, FrameWriter* writer)
        : window(session.Window()), writer(writer), length(session.MovieLength()),
          beatsPerSecond(session.BeatsPerSecond()), startMs(Platform::Milliseconds()) {}

    bool BeginFrame(uint32_t index, float& t) override {
        window.HandleOneEvent();
        if (writer != nullptr) {
            t = static_cast<float>(index) / kVideoFramesPerTimeUnit;
        } else {
            if (window.IsEscapeDown()) return false;
            const uint32_t elapsed = Platform::ElapsedMilliseconds(startMs, Platform::Milliseconds());
            t = static_cast<float>(elapsed) * beatsPerSecond / 1000.0f;
        }
        return t <= length;  // a frame at exactly the length is still shown
    }

    bool EndFrame(uint32_t index) override {
        if (writer == nullptr || writer->Write(index)) return true;
        status = kPlayerExitFrameNotWritten;
        return false;
    }

    int status = kPlayerExitOk;

private:
    Platform::Window& window;
    FrameWriter* writer;
    float length;
    float beatsPerSecond;
    uint32_t startMs;
};

}  // namespace

int RunPlayer(const PlayerOptions& options) {
    const bool videoMode = options.videoMode;
    Platform::SetDisplayLossExit("The display went away while playing; stopping.", kPlayerExitNoOutput);
    ProductionSession session;
    SessionOptions sessionOptions;
    sessionOptions.mode = options.windowed ? Platform::WindowMode::Windowed : Platform::WindowMode::FullScreen;
    if (videoMode) {
        sessionOptions.renderWidth = RenderTargets::kCaptureWidth;
        sessionOptions.renderHeight = RenderTargets::kCaptureHeight;
    }
    sessionOptions.music = !videoMode;
    int status = session.Open(sessionOptions);
    if (status != kPlayerExitOk) return status;

    std::unique_ptr<FrameWriter> frameWriter;
    if (videoMode) {
        frameWriter = std::make_unique<FrameWriter>(session.Targets());
        if (!frameWriter->IsReady()) {
            REPORT_ERROR("WinMain", DiagnosticCodes::kCannotWrite, "Cannot write video frames: %s",
                         frameWriter->GetLastError().c_str());
            return kPlayerExitFrameNotWritten;
        }
    }

    status = session.ShowLoadingScreen();
    if (status == kPlayerExitOk) status = session.LoadDemo();
    if (status != kPlayerExitOk) return status;

    LOG_INFO("WinMain", "Playing %s: %g time units at %g BPM.", videoMode ? "to video frames" : "live",
             static_cast<double>(session.MovieLength()), static_cast<double>(session.BeatsPerSecond() * 60.0f));

    session.StartMusic(0.0);
    PlayerClock clock(session, frameWriter.get());
    const uint32_t frames = RunFrameLoop(session, clock);

    if (videoMode && clock.status == kPlayerExitOk) LOG_INFO("WinMain", "Wrote %u frames.", frames);
    else if (!videoMode) LOG_INFO("WinMain", "Played %u frames.", frames);
    return clock.status;
}

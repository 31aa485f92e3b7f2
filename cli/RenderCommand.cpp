// `lumo render`: a document's movie rendered headless, as the player does
// in video mode, to JPEG frames, an MP4 video or both; or, with --count,
// only the number of frames its sequence has (for scripts that split a
// render). Stopped by SIGINT or SIGTERM, it finishes the frame in hand and
// the video.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/ConsoleSink.h"
#include "cli/FramePlan.h"
#include "cli/RenderProgress.h"
#include "cli/StopSignals.h"
#include "core/Logger.h"
#include "graph/Document.h"
#include "platform/JpegWriter.h"
#include "platform/VideoWriter.h"
#include "tools/DocumentInspector.h"
#include "tools/ExitStatus.h"
#include "tools/HeadlessEngine.h"
#include "tools/MovieRenderer.h"

namespace {

// The frame size without --size, the frame rate of a video without --fps,
// and the frames rendered unseen before the first one of a range (see the
// README for how many a feedback effect needs).
constexpr int kDefaultWidth = 1920;
constexpr int kDefaultHeight = 1080;
constexpr double kDefaultFps = 60.0;
constexpr long kDefaultPreroll = 60;

struct RenderOptions {
    std::string path;
    std::string stubFolder;
    int width = kDefaultWidth;
    int height = kDefaultHeight;
    FrameSelection frames;
    bool stepGiven = false;
    bool framesGiven = false;
    long preroll = kDefaultPreroll;
    std::string outFolder;  // empty: frames are rendered and read back, not written
    bool resume = false;
    std::string video;  // the MP4 to write; empty: none
    int crf = Platform::VideoSettings::kDefaultCrf;
    bool crfGiven = false;
    std::string music;  // empty: demo.mp3 beside the document, then here
    bool musicGiven = false;
    bool count = false;  // --count: print the length of the frame sequence, render nothing
};

// The options of a line the parser has read (each value of its type and in
// its range); false, after saying why, when they exclude each other.
bool ReadRenderOptions(const CommandLine& line, RenderOptions& options) {
    options.path = line.Operand(0);
    options.stubFolder = line.Text("--stubs");
    if (line.Has("--size")) {
        options.width = static_cast<int>(line.Numbers("--size")[0]);
        options.height = static_cast<int>(line.Numbers("--size")[1]);
    }
    for (double t : line.Numbers("--at")) options.frames.times.push_back(static_cast<float>(t));
    options.stepGiven = line.Has("--step");
    options.frames.step = static_cast<float>(line.Number("--step", options.frames.step));
    options.frames.fps = line.Number("--fps", 0.0);
    options.framesGiven = line.Has("--frames");
    if (options.framesGiven) {
        options.frames.firstFrame = static_cast<long>(line.Numbers("--frames")[0]);
        options.frames.lastFrame = static_cast<long>(line.Numbers("--frames")[1]);
    }
    options.preroll = static_cast<long>(line.Number("--preroll", static_cast<double>(kDefaultPreroll)));
    options.outFolder = line.Text("--out");
    options.resume = line.Has("--resume");
    options.video = line.Text("--video");
    options.crfGiven = line.Has("--crf");
    options.crf = static_cast<int>(line.Number("--crf", options.crf));
    options.musicGiven = line.Has("--music");
    options.music = line.Text("--music");
    options.count = line.Has("--count");

    const bool sequence = options.frames.fps > 0.0 || options.framesGiven || !options.video.empty();
    const bool times = options.stepGiven || !options.frames.times.empty();
    const char* problem = nullptr;
    if (options.count && (options.framesGiven || !options.video.empty() || times || !options.outFolder.empty() ||
                          options.resume)) {
        problem = "--count goes with --fps only (it renders nothing)";
    } else if (options.stepGiven && !options.frames.times.empty()) {
        problem = "--at and --step exclude each other";
    } else if (sequence && times) {
        problem = "--at and --step exclude --fps, --frames and --video";
    } else if (options.video.empty() && (options.crfGiven || options.musicGiven)) {
        problem = "--crf and --music go with --video";
    } else if (options.resume && (options.outFolder.empty() || !options.video.empty())) {
        problem = "--resume goes with --out, without --video (a video is rendered whole or in --frames segments)";
    } else if (!options.video.empty() && (options.width % 2 != 0 || options.height % 2 != 0)) {
        problem = "a video's width and height must be even";
    }
    if (problem != nullptr) {
        std::fprintf(stderr, "lumo: %s\n", problem);
        return false;
    }
    if ((sequence || options.count) && options.frames.fps == 0.0) options.frames.fps = kDefaultFps;
    return true;
}

// The music of a video: --music, or "demo.mp3" beside the document, then in
// the current folder; empty when there is none.
std::string FindMusic(const RenderOptions& options) {
    if (!options.music.empty()) return options.music;
    std::error_code ignored;
    const std::filesystem::path beside = std::filesystem::path(options.path).parent_path() / kMusicFile;
    if (std::filesystem::is_regular_file(beside, ignored)) return beside.string();
    if (std::filesystem::is_regular_file(kMusicFile, ignored)) return kMusicFile;
    return "";
}

// The tempo the frame sequence follows: the document's, or (with a
// warning) the default when it has none.
float SequenceTempo(const RenderOptions& options, float tempo) {
    if (tempo > 0.0f) return tempo;
    LOG_WARNING("lumo render", "%s has no usable tempo (BPM); rendering at the default %g BPM.",
                options.path.c_str(), static_cast<double>(PropertiesNode::kDefaultBpm));
    return PropertiesNode::kDefaultBpm;
}

// `lumo render --count`: the number of frames of the sequence, for scripts
// that split a render. The document is loaded as render loads it, with the
// engine up (the stub library gives materials their slots), so that a
// document that would not render fails here already; nothing is drawn.
int CountFrames(const RenderOptions& options, const ConsoleSink& sink) {
    HeadlessEngine engine(options.stubFolder);
    if (!engine.HasContext() || engine.StubFolder().empty()) return kExitNoEngine;
    long count = 0;
    {  // the document goes before the engine
        DocumentInspector inspector;
        const LoadOutcome outcome = inspector.Load(options.path);
        if (outcome == LoadOutcome::Unreadable) return kExitUnreadable;
        if (outcome != LoadOutcome::Loaded) return kExitErrors;
        inspector.ReportPasses();
        const DocumentMovie found = FindMovie(*inspector.GetDocument(), options.path);
        if (!found.movie) return kExitErrors;
        count = SequenceLength(found.Length(), SequenceTempo(options, found.tempo), options.frames.fps);
    }
    std::printf("%ld frames\n", count);
    return sink.errors > 0 ? kExitErrors : kExitOk;
}

int Render(const RenderOptions& options, ConsoleSink& sink) {
    HeadlessEngine engine(options.stubFolder, options.path);
    if (!engine.HasContext() || engine.StubFolder().empty()) return kExitNoEngine;
    std::error_code error;
    if (!options.outFolder.empty() && !std::filesystem::is_directory(options.outFolder, error) &&
        !std::filesystem::create_directories(options.outFolder, error)) {
        LOG_ERROR("lumo render", "Cannot make the folder \"%s\" for the frames: %s", options.outFolder.c_str(),
                  error.message().c_str());
        return kExitErrors;
    }
    Platform::JpegWriter jpeg;
    if (!jpeg.IsReady()) {
        LOG_ERROR("lumo render", "Cannot write frames: %s", jpeg.GetLastError().c_str());
        return kExitErrors;
    }
    CatchStopSignals();

    int status = kExitOk;
    size_t rendered = 0;
    size_t skipped = 0;
    {  // the document and the render targets go before the engine
        MovieRenderer renderer(options.width, options.height);
        const LoadOutcome outcome = renderer.Load(options.path);
        if (outcome == LoadOutcome::Unreadable) status = kExitUnreadable;
        // The frame sequence follows the music at the document's tempo, as
        // the player does.
        float bpm = renderer.Tempo();
        if (outcome == LoadOutcome::Loaded && options.frames.fps > 0.0) bpm = SequenceTempo(options, bpm);
        std::vector<PlannedFrame> frames;
        if (outcome == LoadOutcome::Loaded) PlanFrames(options.frames, renderer.Length(), bpm, frames);

        Platform::VideoWriter video;
        bool videoOpen = false;
        bool videoFailed = false;
        if (!options.video.empty() && !frames.empty()) {
            Platform::VideoSettings settings;
            settings.width = options.width;
            settings.height = options.height;
            settings.fps = options.frames.fps;
            settings.crf = options.crf;
            // The music belongs to a video that starts with the movie; a later
            // segment gets it when `lumo concat` joins the segments.
            if (options.frames.firstFrame == 0) {
                settings.music = FindMusic(options);
                if (settings.music.empty()) {
                    LOG_WARNING("lumo render", "No music (no --music, no %s beside the document or here): the "
                                "video is silent.", kMusicFile);
                }
            }
            videoOpen = video.Open(options.video, settings);
            if (!videoOpen) {
                LOG_ERROR("lumo render", "Cannot write the video \"%s\": %s", options.video.c_str(),
                          video.GetLastError().c_str());
                frames.clear();
            }
        }

        RenderProgress progress(frames.size());
        long lastNumber = -1;  // the last frame of the sequence rendered
        for (const PlannedFrame& frame : frames) {
            if (StopSignal() != 0) break;
            std::string path;
            if (!options.outFolder.empty()) {
                path = (std::filesystem::path(options.outFolder) / FrameFileName(frame)).string();
                if (options.resume && std::filesystem::exists(path, error)) {
                    ++skipped;
                    continue;
                }
            }
            // Frames of the sequence that were not rendered before this one
            // (before a --frames range, or skipped by --resume) are rendered
            // unseen, up to the preroll, so that feedback effects build up
            // as in a whole render.
            if (frame.number > lastNumber + 1) {
                for (long n = std::max(lastNumber + 1, frame.number - options.preroll);
                     n < frame.number && StopSignal() == 0; ++n) {
                    renderer.RenderUnread(SequenceTime(n, bpm, options.frames.fps));
                }
                if (StopSignal() != 0) break;
            }
            lastNumber = frame.number;
            if (!renderer.RenderFrame(frame.time)) break;
            // Under a temporary name until complete, so that an interrupted
            // render or a full disk leaves no partial frame behind.
            const CaptureImage& image = renderer.Image();
            if (!path.empty() && !jpeg.WriteComplete(path, image.Pixels(), image.Width(), image.Height(),
                                                     Platform::RowOrder::BottomFirst)) {
                progress.Close();
                LOG_ERROR("lumo render", "Cannot write the frame at beat %g (%s). Stopping.",
                          static_cast<double>(frame.time), jpeg.GetLastError().c_str());
                break;
            }
            if (videoOpen && !video.Write(renderer.Image().Pixels(), Platform::RowOrder::BottomFirst)) {
                progress.Close();
                LOG_ERROR("lumo render", "Cannot write the video \"%s\": %s. Stopping.", options.video.c_str(),
                          video.GetLastError().c_str());
                videoFailed = true;
                break;
            }
            ++rendered;
            progress.FrameDone(rendered + skipped, rendered, frame.time);
        }
        progress.Close();
        // A video that failed is told once; the writer removes its partial file.
        if (videoOpen && !videoFailed) {
            if (video.Frames() > 0 && video.Finish()) {
                std::fprintf(stderr, "video: %s, %lld frames at %g frames/s (%.2f s)\n", options.video.c_str(),
                             static_cast<long long>(video.Frames()), options.frames.fps,
                             static_cast<double>(video.Frames()) / options.frames.fps);
            } else if (video.Frames() > 0) {
                LOG_ERROR("lumo render", "Cannot write the video \"%s\": %s", options.video.c_str(),
                          video.GetLastError().c_str());
            }
        }
    }
    if (skipped > 0) std::fprintf(stderr, "%zu frames were there already\n", skipped);
    std::fflush(stderr);
    std::printf("%zu frames, %d errors\n", rendered, sink.errors);
    if (StopSignal() != 0) return 128 + StopSignal();
    if (status == kExitOk && sink.errors > 0) status = kExitErrors;
    return status;
}

}  // namespace

int RunRender(const CommandLine& line, ConsoleSink& sink) {
    RenderOptions options;
    if (!ReadRenderOptions(line, options)) return kExitUsage;
    // The frames' progress and the document's messages go to standard
    // error; the summary to standard output.
    return options.count ? CountFrames(options, sink) : Render(options, sink);
}

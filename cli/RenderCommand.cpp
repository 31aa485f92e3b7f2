// `lumo render`: a document's movie rendered headless, as the player does
// in video mode, to JPEG frames, an MP4 video or both; or, with --count,
// only the number of frames its sequence has (for scripts that split a
// render). Stopped by SIGINT or SIGTERM, it finishes the frame in hand and
// the video.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "tools/FindingConsole.h"
#include "cli/FramePlan.h"
#include "cli/Music.h"
#include "cli/ProfileTrace.h"
#include "cli/RenderProgress.h"
#include "cli/StopSignals.h"
#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/EngineEvents.h"
#include "core/JsonWriter.h"
#include "core/Logger.h"
#include "core/ProfileSpan.h"
#include "graph/Document.h"
#include "platform/JpegWriter.h"
#include "platform/VideoWriter.h"
#include "render/FrameProfiler.h"
#include "timeline/MovieNode.h"
#include "tools/DocumentInspector.h"
#include "tools/ExitStatus.h"
#include "tools/HeadlessEngine.h"
#include "tools/MovieRenderer.h"

namespace {

// The frame size without --size, the frame rate of a video without --fps,
// and the frames rendered unseen before the first one of a range (see
// docs/rendering.md, "Preroll", for how many a feedback effect needs).
constexpr int kDefaultWidth = 1920;
constexpr int kDefaultHeight = 1080;
constexpr double kDefaultFps = 60.0;
constexpr long kDefaultPreroll = 60;
// `--preroll auto[:K]`: only the frames a feedback effect carries into the
// first frame, at most K.
constexpr const char* kPrerollAuto = "auto";

struct RenderOptions {
    std::string path;
    std::string stubFolder;
    int width = kDefaultWidth;
    int height = kDefaultHeight;
    FrameSelection frames;
    bool stepGiven = false;
    bool framesGiven = false;
    long preroll = kDefaultPreroll;  // the most frames rendered unseen before a range
    bool prerollGiven = false;
    bool prerollAuto = true;  // only those a feedback effect needs (else all `preroll`)
    std::string outFolder;  // empty: frames are rendered and read back, not written
    bool resume = false;
    std::string video;  // the MP4 to write; empty: none
    int crf = Platform::VideoSettings::kDefaultCrf;
    bool crfGiven = false;
    std::string music;  // empty: demo.mp3 beside the document, then here
    bool musicGiven = false;
    bool count = false;  // --count: print the length of the frame sequence, render nothing
    std::string profile;  // the Chrome trace to write; empty: none
};

// "K", "auto" or "auto:K" (the parser has read the number) into `options`.
void ReadPreroll(const ArgumentValue& value, RenderOptions& options) {
    options.prerollAuto = value.text.starts_with(kPrerollAuto);
    if (!value.numbers.empty()) options.preroll = static_cast<long>(value.numbers[0]);
}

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
    options.prerollGiven = line.Has("--preroll");
    if (options.prerollGiven) ReadPreroll(line.Value("--preroll"), options);
    options.outFolder = line.Text("--out");
    options.resume = line.Has("--resume");
    options.video = line.Text("--video");
    options.crfGiven = line.Has("--crf");
    options.crf = static_cast<int>(line.Number("--crf", options.crf));
    options.musicGiven = line.Has("--music");
    options.music = line.Text("--music");
    options.count = line.Has("--count");
    options.profile = line.Text("--profile");
    options.frames.every = static_cast<long>(line.Number("--every", 1.0));

    const bool sequence =
        options.frames.fps > 0.0 || options.framesGiven || !options.video.empty() || options.frames.every > 1;
    const bool times = options.stepGiven || !options.frames.times.empty();
    const char* problem = nullptr;
    if (options.count && (options.framesGiven || !options.video.empty() || times || !options.outFolder.empty() ||
                          options.resume || !options.profile.empty() || options.frames.every > 1)) {
        problem = "--count goes with --fps, --preroll and --music only (it renders nothing)";
    } else if (options.stepGiven && !options.frames.times.empty()) {
        problem = "--at and --step exclude each other";
    } else if (sequence && times) {
        problem = "--at and --step exclude --fps, --frames and --video";
    } else if (options.video.empty() && (options.crfGiven || (options.musicGiven && !options.count))) {
        problem = "--crf and --music go with --video (--music also with --count, which names the music)";
    } else if (options.resume && (options.outFolder.empty() || !options.video.empty())) {
        problem = "--resume goes with --out, without --video (a video is rendered whole or in --frames segments)";
    } else if (options.frames.every > 1 &&
               (options.profile.empty() || !options.outFolder.empty() || !options.video.empty())) {
        // Without the frames between them a feedback effect shows other
        // images: such frames are for measuring, not for looking at.
        problem = "--every goes with --profile, without --out and --video (it measures what frames cost)";
    } else if (!options.video.empty() && (options.width % 2 != 0 || options.height % 2 != 0)) {
        problem = "a video's width and height must be even";
    }
    if (problem != nullptr) {
        std::fprintf(stderr, "lumo: %s\n", problem);
        return false;
    }
    // Each time its own file: "frame-TTTT.TTT.jpeg" keeps three decimals.
    if (!options.outFolder.empty()) {
        std::map<std::string, float> named;
        for (const float t : options.frames.times) {
            const auto [at, added] = named.emplace(FrameFileName({t, -1}), t);
            if (added) continue;
            std::fprintf(stderr, "lumo: --at %g and %g would both be written to %s: give times that differ by 0.001 "
                         "or more\n", static_cast<double>(at->second), static_cast<double>(t), at->first.c_str());
            return false;
        }
    }
    if ((sequence || options.count) && options.frames.fps == 0.0) options.frames.fps = kDefaultFps;
    return true;
}

// The tempo the frame sequence follows: the document's, or the default when
// it has none. The loader has told of a missing or constant unusable tempo
// at its node; one that a connected node computes is told here.
float SequenceTempo(const RenderOptions& options, float tempo, bool computed) {
    if (tempo > 0.0f) return tempo;
    if (computed)
        REPORT_WARNING("lumo render", DiagnosticCodes::kNoTempo,
                       "%s has no usable tempo (BPM); rendering at the default %g BPM.", options.path.c_str(),
                       static_cast<double>(PropertiesNode::kDefaultBpm));
    return PropertiesNode::kDefaultBpm;
}

// The auto preroll: what the frames of a sequence take over from the frames
// before them (MovieNode::CarryAt), each frame asked once.
class PrerollPlanner {
public:
    // `carryAt` gives a frame's carry at a time, with the target flag the
    // frames before left (NaN: unknown); `limit` is the most frames back.
    using CarryFunction = std::function<FrameCarry(float t, float toSquareBefore)>;
    PrerollPlanner(CarryFunction carryAt, float bpm, double fps, long limit)
        : carryAt(std::move(carryAt)), bpm(bpm), fps(fps), limit(limit) {}

    // The first frame to render unseen before the run `first`-`last`, not
    // before `floor`: only what the run takes over from earlier frames (a
    // feedback effect, a target drawn over without clearing, a buffer
    // sampled before it is redrawn): back to the latest frame from which
    // on the frames draw all of that afresh, at most `limit` back; `first`
    // itself when the run takes nothing over.
    long Start(long first, long last, long floor) {
        const long earliest = std::max(floor, first - limit);
        if (earliest >= first) return earliest;
        // What the run's images rest on of the states the frames before
        // `first` left: from its last frame back.
        unsigned needed = 0;
        for (long n = last; n >= first; --n) {
            const FrameCarry& carry = At(n);
            needed = carry.Before(needed) | carry.shows;
        }
        long n = first;
        while (needed != 0 && n > earliest) needed = At(--n).Before(needed);
        return n;
    }

private:
    // The frame's carry with the target flag unknown.
    const FrameCarry& Plain(long n) {
        auto found = plain.find(n);
        if (found == plain.end()) found = plain.emplace(n, carryAt(Time(n), std::nanf(""))).first;
        return found->second;
    }
    // The frame's carry with the target flag of the latest frame before it
    // that set one (looked for up to `limit` back).
    const FrameCarry& At(long n) {
        const FrameCarry& alone = Plain(n);
        if (!alone.targetGuessed) return alone;
        auto found = resolved.find(n);
        if (found != resolved.end()) return found->second;
        FrameCarry carry = alone;
        for (long m = n - 1; m >= std::max(0L, n - limit); --m) {
            const FrameCarry& before = Plain(m);
            if (before.SetsTarget()) {
                carry = carryAt(Time(n), before.toSquare);
                break;
            }
        }
        return resolved.emplace(n, carry).first->second;
    }
    float Time(long n) const { return SequenceTime(n, bpm, fps); }

    CarryFunction carryAt;
    float bpm;
    double fps;
    long limit;
    std::map<long, FrameCarry> plain;
    std::map<long, FrameCarry> resolved;
};

// The first frame to render unseen before the run `first`-`last` of the
// sequence, when the frames up to `lastDone` (-1: none) are rendered
// already: with a fixed preroll K, K frames back; with `auto`, what the
// planner finds.
long PrerollStart(PrerollPlanner& planner, const RenderOptions& options, long first, long last, long lastDone) {
    const long earliest = std::max(lastDone + 1, first - options.preroll);
    if (!options.prerollAuto) return earliest;
    return planner.Start(first, last, lastDone + 1);
}

// `lumo render --count`: the number of frames of the sequence, for scripts
// that split a render; with --preroll, also the frames rendered unseen
// before a range that starts at each frame (those that have any), as
// "frame N: U unseen". The document is loaded as render loads it, with the
// engine up (the stub library gives materials their slots), so that a
// document that would not render fails here already; nothing is drawn.
int CountFrames(const RenderOptions& options, FindingConsole& sink) {
    HeadlessEngine engine(options.stubFolder);
    if (!engine.HasContext() || engine.StubFolder().empty()) return kExitNoEngine;
    {  // the document goes before the engine
        DocumentInspector inspector;
        const LoadOutcome outcome = inspector.Load(options.path);
        if (outcome == LoadOutcome::Unreadable) return kExitUnreadable;
        if (outcome != LoadOutcome::Loaded) return kExitErrors;
        const DiagnosticContext placing = inspector.PlaceFindings();
        inspector.ReportPasses(false, false);
        const DocumentMovie found = FindMovie(*inspector.GetDocument(), options.path);
        if (!found.movie) return kExitErrors;
        const float bpm = SequenceTempo(options, found.tempo, TempoIsComputed(*inspector.GetDocument()));
        const long count = SequenceLength(found.Length(), bpm, options.frames.fps);
        JsonWriter* json = sink.Json() ? &sink.Result() : nullptr;
        if (json != nullptr) {
            // What a farm splitting the render needs: the frames, the music
            // a video of them gets, the frames unseen before each range.
            json->Key("frames").Int(count).Key("fps").Number(options.frames.fps).Key("bpm").Float(bpm);
            json->Key("music").StringOrNull(FindMusic(options.music, options.path));
            json->Key("unseen").BeginArray();
        } else {
            std::printf("%ld frames\n", count);
        }
        if (options.prerollGiven) {
            MovieNode& movie = *found.movie;
            PrerollPlanner planner(
                [&movie](float t, float toSquare) {
                    FrameTimeEvent().Fire(t);
                    return movie.CarryAt(t, toSquare);
                },
                bpm, options.frames.fps, options.preroll);
            for (long n = 0; n < count; ++n) {
                const long unseen = n - PrerollStart(planner, options, n, n, -1);
                if (unseen == 0) continue;
                if (json != nullptr) {
                    json->BeginObject().Key("frame").Int(n).Key("unseen").Int(unseen).EndObject();
                } else {
                    std::printf("frame %ld: %ld unseen\n", n, unseen);
                }
            }
        }
        if (json != nullptr) json->EndArray();
    }
    return kExitOk;
}

// The last frame of the run of consecutive frames of the sequence that
// starts at frames[index].
long RunEnd(const std::vector<PlannedFrame>& frames, size_t index) {
    long end = frames[index].number;
    while (++index < frames.size() && frames[index].number == end + 1) ++end;
    return end;
}

// A frame's span in a profile: "frame 42" (of the sequence), "frame at beat
// 20", "unseen frame 41" (rendered before a range).
std::string FrameSpanName(const char* prefix, const PlannedFrame& frame) {
    if (TheProfileSink == nullptr) return "";
    char name[64];
    if (frame.number >= 0) {
        std::snprintf(name, sizeof name, "%sframe %ld", prefix, frame.number);
    } else {
        std::snprintf(name, sizeof name, "%sframe at beat %g", prefix, static_cast<double>(frame.time));
    }
    return name;
}

// Installs a profiler as the sink of the spans while it lives.
class InstalledProfiler {
public:
    explicit InstalledProfiler(bool wanted) {
        if (!wanted) return;
        profiler = std::make_unique<FrameProfiler>();
        TheProfileSink = profiler.get();
    }
    ~InstalledProfiler() {
        if (profiler) TheProfileSink = nullptr;
    }
    InstalledProfiler(const InstalledProfiler&) = delete;
    InstalledProfiler& operator=(const InstalledProfiler&) = delete;
    FrameProfiler* Get() const { return profiler.get(); }

private:
    std::unique_ptr<FrameProfiler> profiler;
};

int Render(const RenderOptions& options, FindingConsole& sink) {
    HeadlessEngine engine(options.stubFolder, options.path);
    if (!engine.HasContext() || engine.StubFolder().empty()) return kExitNoEngine;
    static const std::string kJpegSpan = "JPEG";
    static const std::string kEncodingSpan = "encoding";
    std::error_code error;
    if (!options.outFolder.empty() && !std::filesystem::is_directory(options.outFolder, error) &&
        !std::filesystem::create_directories(options.outFolder, error)) {
        TOOL_ERROR("lumo render", DiagnosticCodes::kCannotWrite, "Cannot make the folder \"%s\" for the frames: %s",
                   options.outFolder.c_str(), error.message().c_str());
        return kExitErrors;
    }
    Platform::JpegWriter jpeg;
    if (!jpeg.IsReady()) {
        TOOL_ERROR("lumo render", DiagnosticCodes::kCannotWrite, "Cannot write frames: %s",
                   jpeg.GetLastError().c_str());
        return kExitErrors;
    }
    CatchStopSignals();

    int status = kExitOk;
    size_t rendered = 0;
    size_t skipped = 0;
    size_t prerolled = 0;  // frames rendered unseen before a range
    bool gap = false;  // a range of the sequence started after frames not rendered
    {  // the document and the render targets go before the engine
        MovieRenderer renderer(options.width, options.height);
        const LoadOutcome outcome = renderer.Load(options.path);
        if (outcome == LoadOutcome::Unreadable) status = kExitUnreadable;
        // The frame sequence follows the music at the document's tempo, as
        // the player does.
        float bpm = renderer.Tempo();
        if (outcome == LoadOutcome::Loaded && options.frames.fps > 0.0)
            bpm = SequenceTempo(options, bpm, renderer.TempoComputed());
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
                settings.music = FindMusic(options.music, options.path);
                if (!settings.music.empty() &&
                    !renderer.CheckMusic(settings.music, "the video is not made: it would have no sound")) {
                    status = kExitErrors;
                    frames.clear();
                } else if (settings.music.empty()) {
                    TOOL_WARNING("lumo render", DiagnosticCodes::kSilentVideo,
                                 "No music (no --music, no %s beside the document or here): the "
                                 "video is silent.",
                                 kMusicFile);
                }
            }
            if (!frames.empty()) {
                videoOpen = video.Open(options.video, settings);
                if (!videoOpen) {
                    TOOL_ERROR("lumo render", DiagnosticCodes::kCannotWrite, "Cannot write the video \"%s\": %s",
                               options.video.c_str(), video.GetLastError().c_str());
                    frames.clear();
                }
            }
        }

        const InstalledProfiler profiler(!options.profile.empty());
        // The trace is written as the frames are: a render that does not end
        // leaves that of the frames it finished.
        ProfileTraceWriter trace;
        if (FrameProfiler* recording = profiler.Get()) {
            std::string why;
            if (!trace.Open(options.profile, *recording, why)) {
                TOOL_ERROR("lumo render", DiagnosticCodes::kCannotWrite, "Cannot write the profile: %s", why.c_str());
                frames.clear();
            }
        }
        PrerollPlanner planner([&renderer](float t, float toSquare) { return renderer.CarryAt(t, toSquare); }, bpm,
                               options.frames.fps, options.preroll);
        RenderProgress progress(frames.size());
        long lastNumber = -1;  // the last frame of the sequence rendered
        for (size_t index = 0; index < frames.size(); ++index) {
            const PlannedFrame& frame = frames[index];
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
            // (A probe of every N-th frame measures, and needs none.)
            if (frame.number > lastNumber + 1 && options.frames.every == 1) {
                gap = true;
                for (long n = PrerollStart(planner, options, frame.number, RunEnd(frames, index), lastNumber);
                     n < frame.number && StopSignal() == 0; ++n) {
                    const PlannedFrame unseen{SequenceTime(n, bpm, options.frames.fps), n};
                    const std::string spanName = FrameSpanName("unseen ", unseen);
                    const ProfileSpan span(spanName, SpanKind::Frame);
                    renderer.RenderUnread(unseen.time);
                    ++prerolled;
                }
                if (StopSignal() != 0) break;
            }
            lastNumber = frame.number;
            const std::string spanName = FrameSpanName("", frame);
            const ProfileSpan span(spanName, SpanKind::Frame);
            if (!renderer.RenderFrame(frame.time)) break;
            // Under a temporary name until complete, so that an interrupted
            // render or a full disk leaves no partial frame behind.
            const CaptureImage& image = renderer.Image();
            bool written = true;
            if (!path.empty()) {
                const ProfileSpan writing(kJpegSpan, SpanKind::Transfer);
                written = jpeg.WriteComplete(path, image.Pixels(), image.Width(), image.Height(),
                                             Platform::RowOrder::BottomFirst);
            }
            if (!written) {
                progress.Close();
                TOOL_ERROR("lumo render", DiagnosticCodes::kCannotWrite,
                           "Cannot write the frame at beat %g (%s). Stopping.", static_cast<double>(frame.time),
                           jpeg.GetLastError().c_str());
                break;
            }
            if (videoOpen) {
                const ProfileSpan encoding(kEncodingSpan, SpanKind::Transfer);
                written = video.Write(image.Pixels(), Platform::RowOrder::BottomFirst);
            }
            if (!written) {
                progress.Close();
                TOOL_ERROR("lumo render", DiagnosticCodes::kCannotWrite, "Cannot write the video \"%s\": %s. Stopping.",
                           options.video.c_str(), video.GetLastError().c_str());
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
                TOOL_ERROR("lumo render", DiagnosticCodes::kCannotWrite, "Cannot write the video \"%s\": %s",
                           options.video.c_str(), video.GetLastError().c_str());
            }
        }
        if (const FrameProfiler* recorded = profiler.Get(); recorded != nullptr) {
            std::string why;
            if (trace.Finish(why)) {
                PrintProfileSummary(*recorded, stderr);
            } else if (!why.empty()) {
                TOOL_ERROR("lumo render", DiagnosticCodes::kCannotWrite, "Cannot write the profile: %s", why.c_str());
            }
        }
    }
    if (gap) std::fprintf(stderr, "%zu frames rendered unseen before them (preroll)\n", prerolled);
    if (skipped > 0) std::fprintf(stderr, "%zu frames were there already\n", skipped);
    std::fflush(stderr);
    if (sink.Json()) {
        sink.Result().Key("frames").Int(static_cast<int64_t>(rendered)).Key("errors").Int(sink.errors);
        sink.Result().Key("skipped").Int(static_cast<int64_t>(skipped)).Key("unseen").Int(static_cast<int64_t>(prerolled));
        if (StopSignal() != 0) sink.Result().Key("signal").Int(StopSignal());
    } else {
        std::printf("%zu frames, %d errors\n", rendered, sink.errors);
    }
    if (StopSignal() != 0) return kExitSignalBase + StopSignal();
    return status;
}

}  // namespace

int RunRender(const CommandLine& line, FindingConsole& sink) {
    RenderOptions options;
    if (!ReadRenderOptions(line, options)) return kExitUsage;
    // The frames' progress and the document's messages go to standard
    // error; the summary to standard output.
    return options.count ? CountFrames(options, sink) : Render(options, sink);
}

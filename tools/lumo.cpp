// lumo: the author's command-line companion to the player. Each subcommand
// is one row of kCommands below: its name, its usage and help texts, and the
// function that runs it. `lumo --help` lists them, `lumo COMMAND --help`
// prints one's help; both on standard output with status 0.
//
// Exit status: 0 success, 1 errors in the document (or NAME not found, or a
// pass that failed to build, or an error while rendering), 2 when the file
// cannot be read or parsed, 3 without a stub folder or an OpenGL context
// (shaders, render), 64 on a usage error (on standard error); render stopped
// by SIGINT or SIGTERM exits 130 or 143 after finishing the frame in hand and
// the video.
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/LargeStack.h"
#include "core/Logger.h"
#include "graph/Document.h"
#include "platform/JpegWriter.h"
#include "startup/EngineStartup.h"
#include "platform/VideoConcat.h"
#include "platform/VideoWriter.h"
#include "tools/ExitStatus.h"
#include "tools/FindingConsole.h"
#include "tools/DocumentInspector.h"
#include "tools/GraphCommand.h"
#include "tools/HeadlessEngine.h"
#include "tools/MovieRenderer.h"
#include "tools/ReferenceCommand.h"
#include "tools/PlayCommand.h"
#include "tools/ShaderReport.h"
#include "tools/SizeArgument.h"
#include "tools/StopSignals.h"

namespace {


// The sides `lumo render --size` accepts, and the most frames it renders in one run.
constexpr int kMaxRenderSide = 4096;
constexpr int kMaxRenderFrames = 1000000;
// The frame sequence (--fps): its rate when a video asks for it without
// one, the highest rate and frame number taken, and the frames rendered
// unseen before the first one of a range (see the README for how many a
// feedback effect needs).
constexpr double kDefaultFps = 60.0;
constexpr double kMaxFps = 1000.0;
constexpr long kMaxFrameNumber = 999999999;
constexpr long kDefaultPreroll = 60;
// The music the player plays beside its document.
constexpr const char* kMusicFile = "demo.mp3";

// Shows and counts the findings of a command (tools/FindingConsole.h).
using ConsoleSink = FindingConsole;

bool ParseTime(const char* text, float& time) {
    char* end = nullptr;
    time = std::strtof(text, &end);
    return end != text && *end == 0;
}

// "T,T,...": finite times, at least one.
bool ParseTimeList(const std::string& text, std::vector<float>& times) {
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        float t = 0;
        if (!ParseTime(item.c_str(), t) || !std::isfinite(t)) return false;
        times.push_back(t);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

int Validate(const std::string& path, const std::string& stubFolder, ConsoleSink& sink) {
    // Loaded as the player loads it, with the OpenGL layer, the stub library
    // and the built-in passes up. Loading itself needs no context; with one,
    // every texture and mesh is made as the player's first evaluation makes
    // it, and one that cannot be made is an error. Passes build silently
    // while the document loads; they are judged once it is whole.
    HeadlessEngine engine(stubFolder, path);
    LoadOutcome outcome;
    DocumentStats stats;
    {
        DocumentInspector inspector;
        outcome = inspector.Load(path);
        stats = inspector.Stats();
        // Findings about nodes and library stubs from here on are placed by
        // what the load noted.
        DiagnosticContext placeFindings(
            [&](Diagnostic& finding) { inspector.Complete(finding, engine.StubFolder()); });
        if (engine.HasContext()) inspector.MakeResources();
        inspector.ReportPasses(engine.HasContext());
    }  // the document goes before the engine
    std::fflush(stdout);
    if (sink.format == FindingFormat::kText)
        std::printf("%zu nodes, %zu connections, %d errors, %d warnings\n", stats.nodes, stats.connections,
                    sink.errors, sink.warnings);
    if (outcome == LoadOutcome::Unreadable) return kExitUnreadable;
    return sink.errors > 0 ? kExitErrors : kExitOk;
}

// Loads the document with the stub library, as the player does (its
// materials take their parameters from the library's stubs), and prints
// the values it can compute even when loading logged an error (a broken
// connection elsewhere in the document); the status says so then.
int Eval(const std::string& path, const std::string& stubFolder, const std::string& name,
         const std::vector<float>& times, ConsoleSink& sink) {
    HeadlessEngine engine(stubFolder, path);
    DocumentInspector inspector;  // goes before the engine
    if (inspector.Load(path) == LoadOutcome::Unreadable) return kExitUnreadable;
    NodePtr node = inspector.FindValueNode(name);
    if (!node) return kExitErrors;
    for (float time : times) {
        std::vector<float> components;
        inspector.ValueAt(node, time, components);
        std::printf("%.9g", time);
        for (float c : components) std::printf(" %.9g", c);
        std::printf("\n");
    }
    return sink.errors > 0 ? kExitErrors : kExitOk;
}

struct RenderOptions {
    std::string path;
    std::string stubFolder;
    int width = 1920;
    int height = 1080;
    std::vector<float> times;  // empty: every `step` time units, or the frame sequence
    float step = 1.0f;
    bool stepGiven = false;
    // The frame sequence: frame n at n / fps seconds of music. 0: not asked
    // for (--at or --step instead).
    double fps = 0.0;
    long firstFrame = 0;
    long lastFrame = -1;  // -1: to the end of the movie
    bool framesGiven = false;
    long preroll = kDefaultPreroll;
    std::string outFolder;  // empty: frames are rendered and read back, not written
    bool resume = false;
    std::string video;  // the MP4 to write; empty: none
    int crf = Platform::VideoSettings::kDefaultCrf;
    bool crfGiven = false;
    std::string music;  // empty: demo.mp3 beside the document, then here
    bool count = false;  // --count: print the length of the frame sequence, render nothing
};

// One frame to render: its time and, in the frame sequence, its number.
struct PlannedFrame {
    float time = 0.0f;
    long number = -1;  // -1: a time of --at or --step
};

// The frames the movie has at `fps` frames a second and `bpm` beats a
// minute: frame n shows n · bpm / (60 · fps) beats, from 0 while that does
// not pass the length (a frame within a millionth of a frame of the end
// is the end).
long SequenceLength(double length, double bpm, double fps) {
    return static_cast<long>(std::floor(length * 60.0 * fps / bpm + 1e-6)) + 1;
}

float SequenceTime(long n, double bpm, double fps) {
    return static_cast<float>(static_cast<double>(n) * bpm / (60.0 * fps));
}

// What `lumo render` renders: the times given; 0, step, 2 step, ... below
// the movie's length and then the length itself; or the frame sequence (a
// range of it with --frames). Logs and returns false when that is more
// than kMaxRenderFrames frames or the range lies beyond the movie.
bool PlanFrames(const RenderOptions& options, float length, float bpm, std::vector<PlannedFrame>& frames) {
    if (!options.times.empty()) {
        for (float t : options.times) frames.push_back({t, -1});
        return true;
    }
    if (options.fps > 0.0) {
        const long count = SequenceLength(length, bpm, options.fps);
        if (options.firstFrame >= count) {
            LOG_ERROR("lumo render", "The movie has %ld frames at %g frames a second (0-%ld): there is no frame %ld.",
                      count, options.fps, count - 1, options.firstFrame);
            return false;
        }
        const long last = options.lastFrame < 0 ? count - 1 : std::min(options.lastFrame, count - 1);
        if (last - options.firstFrame + 1 > kMaxRenderFrames) {
            LOG_ERROR("lumo render", "%g frames a second over %g time units make %ld frames; at most %d are "
                      "rendered at once (--frames renders a part).", options.fps, static_cast<double>(length),
                      last - options.firstFrame + 1, kMaxRenderFrames);
            return false;
        }
        for (long n = options.firstFrame; n <= last; ++n) frames.push_back({SequenceTime(n, bpm, options.fps), n});
        return true;
    }
    const double count = std::ceil(static_cast<double>(length) / options.step) + 1;
    if (count > kMaxRenderFrames) {
        LOG_ERROR("lumo render", "A step of %g over %g time units makes %.0f frames; at most %d are rendered at once.",
                  static_cast<double>(options.step), static_cast<double>(length), count, kMaxRenderFrames);
        return false;
    }
    for (long i = 0;; ++i) {
        const float t = static_cast<float>(static_cast<double>(i) * options.step);
        // A step that lands within a thousandth of a step of the end is the end.
        if (t >= length - options.step * 1e-3f) break;
        frames.push_back({t, -1});
    }
    frames.push_back({length, -1});
    return true;
}

// "frame-000042.jpeg" for frame 42 of the sequence, "frame-0020.000.jpeg"
// for the frame at time 20.
std::string FrameFileName(const PlannedFrame& frame) {
    char name[64];
    if (frame.number >= 0) {
        std::snprintf(name, sizeof name, "frame-%06ld.jpeg", frame.number);
    } else {
        std::snprintf(name, sizeof name, "frame-%08.3f.jpeg", static_cast<double>(frame.time));
    }
    return name;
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
        inspector.ReportPasses(false, false);
        const DocumentMovie found = FindMovie(*inspector.GetDocument(), options.path);
        if (!found.movie) return kExitErrors;
        count = SequenceLength(found.Length(), SequenceTempo(options, found.tempo), options.fps);
    }
    std::printf("%ld frames\n", count);
    return sink.errors > 0 ? kExitErrors : kExitOk;
}

// "42s", "4m05s", "1h02m".
std::string Duration(double seconds) {
    const long s = std::lround(std::max(0.0, seconds));
    char text[32];
    if (s < 60) {
        std::snprintf(text, sizeof text, "%lds", s);
    } else if (s < 3600) {
        std::snprintf(text, sizeof text, "%ldm%02lds", s / 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%ldh%02ldm", s / 3600, s % 3600 / 60);
    }
    return text;
}

// The progress of a render on standard error: on a terminal one line,
// rewritten after every frame; otherwise (a log) a line each time another
// percent is done.
class RenderProgress {
public:
    explicit RenderProgress(size_t total) : total(total), onTerminal(isatty(fileno(stderr)) != 0) {}

    // `done` counts the frames found done by --resume too, `rendered` only
    // those of this run (the rate).
    void FrameDone(size_t done, size_t rendered, float time) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double rate = elapsed > 0.0 ? static_cast<double>(rendered) / elapsed : 0.0;
        const size_t percent = done * 100 / total;
        if (!onTerminal && percent == lastPercent && done != total) return;
        lastPercent = percent;
        std::fprintf(stderr, "%sframe %zu/%zu at beat %g: %.2f frames/s, %s left%s", onTerminal ? "\r" : "", done,
                     total, static_cast<double>(time), rate,
                     Duration(rate > 0.0 ? static_cast<double>(total - done) / rate : 0.0).c_str(),
                     onTerminal ? "\033[K" : "\n");
        lineOpen = onTerminal;
    }
    // Ends the terminal's line before anything else is printed.
    void Close() {
        if (lineOpen) std::fputc('\n', stderr);
        lineOpen = false;
    }

private:
    size_t total;
    bool onTerminal;
    bool lineOpen = false;
    size_t lastPercent = static_cast<size_t>(-1);
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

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
        if (outcome == LoadOutcome::Loaded && options.fps > 0.0) bpm = SequenceTempo(options, bpm);
        std::vector<PlannedFrame> frames;
        if (outcome == LoadOutcome::Loaded) PlanFrames(options, renderer.Length(), bpm, frames);

        Platform::VideoWriter video;
        bool videoOpen = false;
        bool videoFailed = false;
        if (!options.video.empty() && !frames.empty()) {
            Platform::VideoSettings settings;
            settings.width = options.width;
            settings.height = options.height;
            settings.fps = options.fps;
            settings.crf = options.crf;
            // The music belongs to a video that starts with the movie; a later
            // segment gets it when `lumo concat` joins the segments.
            if (options.firstFrame == 0) {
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
                    renderer.RenderUnread(SequenceTime(n, bpm, options.fps));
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
                             static_cast<long long>(video.Frames()), options.fps,
                             static_cast<double>(video.Frames()) / options.fps);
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

bool ParseWhole(const std::string& text, long low, long high, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && *end == 0 && errno == 0 && value >= low && value <= high;
}

// "A-B": frame numbers, A not after B.
bool ParseFrameRange(const std::string& text, long& first, long& last) {
    const size_t dash = text.find('-');
    return dash != std::string::npos && ParseWhole(text.substr(0, dash), 0, kMaxFrameNumber, first) &&
           ParseWhole(text.substr(dash + 1), first, kMaxFrameNumber, last);
}

// Reads the render subcommand's arguments; false on a usage error.
bool ParseRenderArguments(const std::vector<std::string>& args, RenderOptions& options) {
    bool musicGiven = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        long number = 0;
        if (a == "--stubs" && hasValue) {
            options.stubFolder = args[++i];
        } else if (a == "--out" && hasValue) {
            options.outFolder = args[++i];
        } else if (a == "--size" && hasValue) {
            if (!ParseSize(args[++i], kMaxRenderSide, options.width, options.height)) {
                std::fprintf(stderr, "lumo: not a size from 1x1 to %dx%d: %s\n", kMaxRenderSide, kMaxRenderSide,
                             args[i].c_str());
                return false;
            }
        } else if (a == "--at" && hasValue && options.times.empty()) {
            if (!ParseTimeList(args[++i], options.times)) {
                std::fprintf(stderr, "lumo: not a list of times: %s\n", args[i].c_str());
                return false;
            }
        } else if (a == "--step" && hasValue && !options.stepGiven) {
            options.stepGiven = true;
            if (!ParseTime(args[++i].c_str(), options.step) || !(options.step > 0.0f) || !std::isfinite(options.step)) {
                std::fprintf(stderr, "lumo: not a step above 0: %s\n", args[i].c_str());
                return false;
            }
        } else if (a == "--fps" && hasValue && options.fps == 0.0) {
            char* end = nullptr;
            options.fps = std::strtod(args[++i].c_str(), &end);
            if (end == args[i].c_str() || *end != 0 || !(options.fps > 0.0) || options.fps > kMaxFps) {
                std::fprintf(stderr, "lumo: not a frame rate above 0 and up to %g: %s\n", kMaxFps, args[i].c_str());
                return false;
            }
        } else if (a == "--frames" && hasValue && !options.framesGiven) {
            options.framesGiven = true;
            if (!ParseFrameRange(args[++i], options.firstFrame, options.lastFrame)) {
                std::fprintf(stderr, "lumo: not a range of frames A-B (from 0, A not after B): %s\n", args[i].c_str());
                return false;
            }
        } else if (a == "--preroll" && hasValue) {
            if (!ParseWhole(args[++i], 0, kMaxRenderFrames, number)) {
                std::fprintf(stderr, "lumo: not a number of frames from 0 to %d: %s\n", kMaxRenderFrames,
                             args[i].c_str());
                return false;
            }
            options.preroll = number;
        } else if (a == "--video" && hasValue && options.video.empty()) {
            options.video = args[++i];
        } else if (a == "--crf" && hasValue && !options.crfGiven) {
            options.crfGiven = true;
            if (!ParseWhole(args[++i], 0, 51, number)) {
                std::fprintf(stderr, "lumo: not a CRF from 0 to 51: %s\n", args[i].c_str());
                return false;
            }
            options.crf = static_cast<int>(number);
        } else if (a == "--music" && hasValue && !musicGiven) {
            musicGiven = true;
            options.music = args[++i];
        } else if (a == "--resume") {
            options.resume = true;
        } else if (a == "--count") {
            options.count = true;
        } else if (options.path.empty() && a.rfind("--", 0) != 0) {
            options.path = a;
        } else {
            return false;
        }
    }
    const bool sequence = options.fps > 0.0 || options.framesGiven || !options.video.empty();
    const char* problem = nullptr;
    if (options.count && (options.framesGiven || !options.video.empty() || options.stepGiven ||
                          !options.times.empty() || !options.outFolder.empty() || options.resume)) {
        problem = "--count goes with --fps only (it renders nothing)";
    } else if (options.stepGiven && !options.times.empty()) {
        problem = "--at and --step exclude each other";
    } else if (sequence && (options.stepGiven || !options.times.empty())) {
        problem = "--at and --step exclude --fps, --frames and --video";
    } else if (options.video.empty() && (options.crfGiven || musicGiven)) {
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
    if ((sequence || options.count) && options.fps == 0.0) options.fps = kDefaultFps;
    return !options.path.empty();
}

// Reads the concat subcommand's arguments; false on a usage error.
bool ParseConcatArguments(const std::vector<std::string>& args, std::string& out, std::string& music,
                          std::vector<std::string>& segments) {
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--out" && i + 1 < args.size() && out.empty()) {
            out = args[++i];
        } else if (a == "--music" && i + 1 < args.size() && music.empty()) {
            music = args[++i];
        } else if (a.rfind("--", 0) != 0) {
            segments.push_back(a);
        } else {
            return false;
        }
    }
    return !out.empty() && !segments.empty();
}

int Concat(const std::string& out, std::string music, const std::vector<std::string>& segments) {
    std::error_code ignored;
    if (music.empty() && std::filesystem::is_regular_file(kMusicFile, ignored)) music = kMusicFile;
    if (music.empty()) {
        LOG_WARNING("lumo concat", "No music (no --music, no %s here): the video is silent.", kMusicFile);
    }
    const Platform::ConcatResult result = Platform::ConcatVideos(segments, music, out);
    if (!result.ok) {
        LOG_ERROR("lumo concat", "Cannot join the segments into \"%s\": %s", out.c_str(), result.error.c_str());
        return kExitErrors;
    }
    std::printf("%s: %zu segments, %lld frames, %.2f s\n", out.c_str(), segments.size(),
                static_cast<long long>(result.frames), result.seconds);
    return kExitOk;
}

// The subcommands. Each gets its arguments with its own name first and
// returns the exit status, kExitUsage on a usage error (after saying what
// was wrong, when that is more than the usage shows).
int RunValidate(const std::vector<std::string>& args, ConsoleSink& sink) {
    std::string stubFolder;
    std::string file;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--stubs" && i + 1 < args.size()) {
            stubFolder = args[++i];
        } else if (file.empty()) {
            file = args[i];
        } else {
            return kExitUsage;
        }
    }
    if (file.empty()) return kExitUsage;
    sink.document = file;
    // Findings are what validate is asked for: as JSON, the array is its
    // whole standard output, for a script to read.
    if (sink.format == FindingFormat::kJson) sink.out = stdout;
    return Validate(file, stubFolder, sink);
}

int RunEval(const std::vector<std::string>& args, ConsoleSink& sink) {
    std::string stubFolder;
    size_t first = 1;
    if (args.size() > 2 && args[1] == "--stubs") {
        stubFolder = args[2];
        first = 3;
    }
    if (args.size() < first + 2) return kExitUsage;
    std::vector<float> times;
    for (size_t i = first + 2; i < args.size(); ++i) {
        float t = 0;
        if (!ParseTime(args[i].c_str(), t)) {
            std::fprintf(stderr, "lumo: not a time: %s\n", args[i].c_str());
            return kExitUsage;
        }
        times.push_back(t);
    }
    if (times.empty()) times.push_back(0.0f);
    sink.document = args[first];
    return Eval(args[first], stubFolder, args[first + 1], times, sink);
}

int RunShaders(const std::vector<std::string>& args, ConsoleSink& sink) {
    ShaderReportOptions options;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--builtin") {
            options.builtin = true;
        } else if (args[i] == "--stubs" && i + 1 < args.size()) {
            options.stubFolder = args[++i];
        } else if (options.path.empty() && args[i].rfind("--", 0) != 0) {
            options.path = args[i];
        } else {
            return kExitUsage;
        }
    }
    if (options.path.empty()) return kExitUsage;
    // The document's findings go to standard error; the report to standard
    // output.
    sink.document = options.path;
    return ReportShaders(options);
}

int RunRender(const std::vector<std::string>& args, ConsoleSink& sink) {
    RenderOptions options;
    // The frames' progress and the document's messages go to standard
    // error; the summary to standard output.
    if (!ParseRenderArguments(args, options)) return kExitUsage;
    sink.document = options.path;
    return options.count ? CountFrames(options, sink) : Render(options, sink);
}

int RunConcat(const std::vector<std::string>& args, ConsoleSink&) {
    std::string out;
    std::string music;
    std::vector<std::string> segments;
    if (!ParseConcatArguments(args, out, music, segments)) return kExitUsage;
    return Concat(out, music, segments);
}

int RunPlay(const std::vector<std::string>& args, ConsoleSink& sink) {
    sink.document = "demo.lumo";  // in the production folder
    return RunPlayCommand(args);
}

// For the manual's generated tables (tools/make-reference.py): the class
// registry and the global uniforms as JSON. Not listed by --help.
int RunReference(const std::vector<std::string>& args, ConsoleSink&) {
    if (args.size() == 1) return PrintReference(std::string());
    if (args.size() == 3 && args[1] == "--stubs") return PrintReference(args[2]);
    return kExitUsage;
}

int RunGraph(const std::vector<std::string>& args, ConsoleSink& sink) {
    GraphOptions options;
    if (!ParseGraphArguments(args, options)) return kExitUsage;
    sink.document = options.path;
    const int status = DrawGraph(options);
    return status == kExitOk && sink.errors > 0 ? kExitErrors : status;
}

struct Command {
    const char* name;
    const char* summary;  // one line for `lumo --help`
    const char* usage;    // its forms, each "NAME ..." on a line; indented lines continue one
    const char* help;     // what it does and what its options mean
    int (*run)(const std::vector<std::string>& args, ConsoleSink& sink);
    bool listed = true;  // shown by `lumo --help`
};

// Where the commands that need the shader stubs take them from.
#define LUMO_STUBS_HELP                                                                              \
    "The stub library is the first of: --stubs DIR; engine/main/ in the document's folder;\n"       \
    "engine/main/ in the current folder; ../share/lumo/engine/main/ from the folder of the lumo\n"  \
    "program (where a package installs it).\n"

const Command kCommands[] = {
    {"validate", "load a document as the player does and report every problem",
     "validate [--stubs DIR] FILE",
     "Loads FILE as the player does, on a headless OpenGL context when there is one (then\n"
     "every texture and mesh is made and every program the player would draw with is built\n"
     "and compiled: each Pass, each Solid Material's pass, the built-in passes), prints every\n"
     "error, warning and note on standard error as FILE:LINE:COLUMN: error: TEXT [code], and\n"
     "then \"N nodes, M connections, E errors, W warnings\" on standard output. With\n"
     "--format json the findings are one JSON array, the whole of standard output.\n"
     "\n"
     "  --stubs DIR   the shader stub library\n"
     "\n" LUMO_STUBS_HELP
     "\n"
     "Exit status: 0 without errors, 1 with errors, 2 when FILE cannot be read or parsed.\n",
     RunValidate},
    {"eval", "print a value node's value at given times",
     "eval [--stubs DIR] FILE NAME [TIME...]",
     "Prints \"TIME VALUE...\" for the float or vector value node named NAME at each TIME\n"
     "(default 0), with the global time and the scene time of every spline upstream of NAME\n"
     "set to TIME. FILE is loaded with the stub library, as the player loads it.\n"
     "\n"
     "  --stubs DIR   the shader stub library\n"
     "\n" LUMO_STUBS_HELP
     "\n"
     "Exit status: 0; 1 when NAME matches no float or vector value node, or when loading or\n"
     "evaluating logged an error (the values that could be computed are printed all the\n"
     "same); 2 when FILE cannot be read or parsed.\n",
     RunEval},
    {"shaders", "print the generated GLSL of every pass and whether it builds",
     "shaders [--builtin] [--stubs DIR] FILE",
     "Prints, for every \"Pass\" and every \"Solid Material\" of FILE (whose program comes from\n"
     "the library's stubs), the vertex and fragment texts the shader builder\n"
     "generates from its stubs, with line numbers, then whether they compiled and linked\n"
     "(with the messages when not), and at the end \"N passes, F failed\".\n"
     "\n"
     "  --builtin     also the engine's six built-in passes\n"
     "  --stubs DIR   the shader stub library\n"
     "\n" LUMO_STUBS_HELP
     "\n"
     "Exit status: 0 every pass built, 1 one failed, 2 FILE cannot be read or parsed, 3 no\n"
     "stub library or no OpenGL 4.3 context.\n",
     RunShaders},
    {"render", "render the movie headless to JPEG frames or an MP4 video",
     "render [--stubs DIR] [--size WxH] [--at T,T,... | --step S | --fps F [--frames A-B] [--preroll K]]\n"
     "    [--out DIR [--resume]] [--video FILE.mp4 [--crf N] [--music FILE]] FILE\n"
     "render --count [--stubs DIR] [--fps F] FILE",
     "Renders FILE's movie as the player does in video mode, without a display.\n"
     "\n"
     "  --stubs DIR        the shader stub library\n"
     "  --size WxH         the frame size, each side 1 to 4096 (default 1920x1080)\n"
     "  --at T,T,...       frames at these times (beats), in this order\n"
     "  --step S           frames from 0 to the movie's length every S beats, and at the\n"
     "                     length itself (the default, with S 1)\n"
     "  --fps F            the frames of a video at F frames a second: frame n shows n/F\n"
     "                     seconds of music (default 60 with --video or --frames)\n"
     "  --frames A-B       only frames A to B of that sequence\n"
     "  --preroll K        frames rendered unseen before A, for feedback effects (default 60)\n"
     "  --out DIR          write DIR/frame-TTTT.TTT.jpeg (DIR/frame-NNNNNN.jpeg with --fps)\n"
     "  --resume           skip the frames whose files are already in DIR\n"
     "  --video FILE.mp4   write an H.264 MP4 video with the music\n"
     "  --crf N            the video's quality, 0 (best) to 51 (default 18)\n"
     "  --music FILE       the video's music (default demo.mp3 beside FILE, then here)\n"
     "  --count            render nothing: print \"N frames\", how many the movie has at F\n"
     "                     frames a second (default 60)\n"
     "\n" LUMO_STUBS_HELP
     "\n"
     "Exit status: 0 without errors, 1 with errors while loading or rendering, 2 FILE cannot be\n"
     "read or parsed, 3 no stub library or no OpenGL 4.3 context, 130 or 143 when stopped by\n"
     "SIGINT or SIGTERM (after the frame in hand; the video plays up to there).\n",
     RunRender},
    {"concat", "join rendered video segments, with the music",
     "concat --out OUT.mp4 [--music FILE] SEGMENT.mp4...",
     "Joins videos of consecutive `lumo render --frames` ranges, without re-encoding, and\n"
     "muxes the music (--music FILE, default demo.mp3 here) up to the end of the video.\n"
     "\n"
     "Exit status: 0; 1 when a segment cannot be read or does not fit, or OUT cannot be\n"
     "written.\n",
     RunConcat},
    {"graph", "draw the node graph or the movie's timeline with Graphviz",
     kGraphUsage, kGraphHelp, RunGraph},
    {"play", "play a production live, with keys to move in it and edits picked up",
     kPlayUsage, kPlayHelp, RunPlay},
    {"reference", "print the node classes and global uniforms as JSON, for the manual",
     "reference [--stubs DIR]", "Prints the node-class registry and the global uniforms as JSON.\n", RunReference,
     false},
};

const Command* FindCommand(const std::string& name) {
    for (const Command& command : kCommands) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

// The command's forms, each after `lead` and "lumo ", continuation lines
// indented under it.
void PrintForms(const Command& command, const char* lead, std::FILE* out) {
    const std::string indent(std::strlen(lead), ' ');
    const std::string usage = command.usage;
    for (size_t start = 0, end; start < usage.size(); start = end + 1) {
        end = usage.find('\n', start);
        if (end == std::string::npos) end = usage.size();
        const std::string line = usage.substr(start, end - start);
        const bool continues = line.rfind(' ', 0) == 0;
        std::fprintf(out, "%s%s%s\n", start == 0 ? lead : indent.c_str(), continues ? "    " : "lumo ", line.c_str());
    }
}

void PrintUsage(const Command& command, std::FILE* out) { PrintForms(command, "usage: ", out); }

void PrintOverview(std::FILE* out) {
    std::fputs("usage: lumo [-v] [--format text|json] COMMAND [OPTION...] FILE\n"
               "       lumo COMMAND --help\n"
               "       lumo --help | --version\n"
               "\n"
               "The command-line companion of the Lumo player. Commands:\n",
               out);
    for (const Command& command : kCommands)
        if (command.listed) std::fprintf(out, "  %-9s %s\n", command.name, command.summary);
    std::fputs("\n", out);
    for (const Command& command : kCommands)
        if (command.listed) PrintForms(command, "  ", out);
    std::fputs("\n"
               "  -v                   also print information messages\n"
               "  --format text|json   how findings are printed: FILE:LINE:COLUMN: error: TEXT\n"
               "                       (the default) or one JSON array\n"
               "\n" LUMO_STUBS_HELP
               "\n"
               "Exit status: 0 success, 1 errors, 2 a file that cannot be read or parsed, 3 no stub\n"
               "library or no OpenGL context, 64 a usage error. See lumo(1).\n",
               out);
}

bool AsksForHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// Takes "--format text|json" out of `args`, wherever it stands; false on a
// format lumo does not print.
bool TakeFormatOption(std::vector<std::string>& args, FindingFormat& format) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--format") continue;
        if (i + 1 == args.size()) return false;
        if (args[i + 1] == "json") {
            format = FindingFormat::kJson;
        } else if (args[i + 1] != "text") {
            std::fprintf(stderr, "lumo: --format takes text or json, not %s\n", args[i + 1].c_str());
            return false;
        }
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        --i;
    }
    return true;
}

int Run(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    ConsoleSink sink;
    if (!args.empty() && args[0] == "-v") {
        sink.verbose = true;
        args.erase(args.begin());
    }
    if (!TakeFormatOption(args, sink.format)) {
        PrintOverview(stderr);
        return kExitUsage;
    }
    if (args.size() == 1 && (AsksForHelp(args[0]) || args[0] == "help")) {
        PrintOverview(stdout);
        return kExitOk;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::printf("lumo %s\n", LUMO_VERSION);
        return kExitOk;
    }
    const Command* command = args.empty() ? nullptr : FindCommand(args[0]);
    if (command == nullptr) {
        if (!args.empty()) std::fprintf(stderr, "lumo: no command \"%s\"\n", args[0].c_str());
        PrintOverview(stderr);
        return kExitUsage;
    }
    if (std::any_of(args.begin() + 1, args.end(), AsksForHelp)) {
        PrintUsage(*command, stdout);
        std::printf("\n%s", command->help);
        return kExitOk;
    }
    // Every subcommand loads documents, some without starting the engine.
    RegisterNodeClasses();
    const int status = command->run(args, sink);
    sink.Finish();
    if (status == kExitUsage) {
        PrintUsage(*command, stderr);
        std::fprintf(stderr, "(lumo %s --help says more)\n", command->name);
    }
    return status;
}

}  // namespace

// Everything runs on a thread with a large stack, where the OpenGL driver's
// compiler has room for the longest stubs the builder lets through
// (core/LargeStack.h).
int main(int argc, char** argv) { ExitOnLargeStack([&] { return Run(argc, argv); }); }

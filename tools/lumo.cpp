// lumo: the author's command-line companion to the player.
//
//   lumo validate [--stubs DIR] FILE
//                                   load FILE as the player does, print every
//                                   warning and error, then a summary line
//   lumo eval FILE NAME [TIME...]   print the value of the node named NAME at
//                                   each TIME (default 0)
//   lumo shaders [--builtin] [--stubs DIR] FILE
//                                   print the generated GLSL of every "Pass" of
//                                   FILE (and of the built-in passes) and
//                                   whether it compiles and links
//   lumo render [--stubs DIR] [--size WxH] [--at T,T,... | --step S] [--out DIR] FILE
//                                   render FILE's movie headless as the player
//                                   does in video mode, at the given times or
//                                   every S time units (default 1), and write
//                                   the frames to DIR as frame-TTTT.TTT.jpeg
//
// Exit status: 0 success, 1 errors in the document (or NAME not found, or a
// pass that failed to build, or an error while rendering), 2 when the file
// cannot be read or parsed, 3 without a stub folder or an OpenGL context
// (shaders, render), 64 on a usage error.
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/Logger.h"
#include "platform/JpegWriter.h"
#include "startup/EngineStartup.h"
#include "tools/DocumentInspector.h"
#include "tools/HeadlessEngine.h"
#include "tools/MovieRenderer.h"
#include "tools/ShaderReport.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitErrors = 1;
constexpr int kExitUnreadable = 2;
constexpr int kExitNoEngine = 3;
constexpr int kExitUsage = 64;

const char* const kUsage =
    "usage: lumo validate [--stubs DIR] FILE\n"
    "       lumo eval FILE NAME [TIME...]\n"
    "       lumo shaders [--builtin] [--stubs DIR] FILE\n"
    "       lumo render [--stubs DIR] [--size WxH] [--at T,T,... | --step S] [--out DIR] FILE\n"
    "         renders FILE's movie as the player does in video mode (1920x1080 unless --size),\n"
    "         at the times T or from 0 to the movie's length every S time units and at the\n"
    "         length itself (default --step 1); with --out writes DIR/frame-TTTT.TTT.jpeg\n";

// The sides `lumo render --size` accepts, and the most frames it renders in one run.
constexpr int kMaxRenderSide = 4096;
constexpr int kMaxRenderFrames = 1000000;

// Counts warnings and errors; prints them (and, when verbose, everything).
struct ConsoleSink {
    bool verbose = false;
    std::FILE* out = stderr;
    int warnings = 0;
    int errors = 0;
    void OnMessage(LogMessage message) {
        if (message.level == kLogWarning) ++warnings;
        if (message.level == kLogError) ++errors;
        if (verbose || message.level >= kLogWarning) {
            std::fputs(message.text, out);
            std::fputc('\n', out);
        }
    }
};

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

// "WxH" with both sides from 1 to kMaxRenderSide.
bool ParseSize(const std::string& text, int& width, int& height) {
    char* end = nullptr;
    const long w = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != 'x') return false;
    const char* second = end + 1;
    const long h = std::strtol(second, &end, 10);
    if (end == second || *end != 0 || w < 1 || h < 1 || w > kMaxRenderSide || h > kMaxRenderSide) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

int Validate(const std::string& path, const std::string& stubFolder, ConsoleSink& sink) {
    // Loaded as the player loads it, with the OpenGL layer, the stub library
    // and the built-in passes up. Loading itself needs no context; with one,
    // every texture and mesh is made as the player's first evaluation makes
    // it, and one that cannot be made is an error. Passes build silently
    // while the document loads; they are judged once it is whole.
    HeadlessEngine engine(stubFolder);
    LoadOutcome outcome;
    DocumentStats stats;
    {
        DocumentInspector inspector;
        outcome = inspector.Load(path);
        stats = inspector.Stats();
        if (engine.HasContext()) inspector.MakeResources();
        inspector.ReportPasses();
    }  // the document goes before the engine
    std::fflush(stdout);
    std::printf("%zu nodes, %zu connections, %d errors, %d warnings\n", stats.nodes, stats.connections,
                sink.errors, sink.warnings);
    if (outcome == LoadOutcome::Unreadable) return kExitUnreadable;
    return sink.errors > 0 ? kExitErrors : kExitOk;
}

int Eval(const std::string& path, const std::string& name, const std::vector<float>& times) {
    DocumentInspector inspector;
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
    return kExitOk;
}

struct RenderOptions {
    std::string path;
    std::string stubFolder;
    int width = 1920;
    int height = 1080;
    std::vector<float> times;  // empty: every `step` time units
    float step = 1.0f;
    std::string outFolder;  // empty: frames are rendered and read back, not written
};

// What `lumo render` renders: the times given, or 0, step, 2 step, ...
// below the movie's length and then the length itself. Logs and returns
// false when a step would make more than kMaxRenderFrames frames.
bool FrameTimes(const RenderOptions& options, float length, std::vector<float>& times) {
    if (!options.times.empty()) {
        times = options.times;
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
        times.push_back(t);
    }
    times.push_back(length);
    return true;
}

// "frame-0020.000.jpeg" for the frame at time 20.
std::string FrameFileName(float t) {
    char name[64];
    std::snprintf(name, sizeof name, "frame-%08.3f.jpeg", static_cast<double>(t));
    return name;
}

int Render(const RenderOptions& options, ConsoleSink& sink) {
    HeadlessEngine engine(options.stubFolder);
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

    int status = kExitOk;
    size_t rendered = 0;
    {  // the document and the render targets go before the engine
        MovieRenderer renderer(options.width, options.height);
        const LoadOutcome outcome = renderer.Load(options.path);
        if (outcome == LoadOutcome::Unreadable) status = kExitUnreadable;
        std::vector<float> times;
        if (outcome == LoadOutcome::Loaded) FrameTimes(options, renderer.Length(), times);
        for (float t : times) {
            std::fprintf(stderr, "frame %zu/%zu at beat %g\n", rendered + 1, times.size(), static_cast<double>(t));
            if (!renderer.RenderFrame(t)) break;
            ++rendered;
            if (options.outFolder.empty()) continue;
            const std::string path = (std::filesystem::path(options.outFolder) / FrameFileName(t)).string();
            const CaptureImage& image = renderer.Image();
            if (!jpeg.Write(path, image.Pixels(), image.Width(), image.Height(), Platform::RowOrder::BottomFirst)) {
                LOG_ERROR("lumo render", "Cannot write the frame at beat %g (%s). Stopping.",
                          static_cast<double>(t), jpeg.GetLastError().c_str());
                break;
            }
        }
    }
    std::fflush(stderr);
    std::printf("%zu frames, %d errors\n", rendered, sink.errors);
    if (status == kExitOk && sink.errors > 0) status = kExitErrors;
    return status;
}

// Reads the render subcommand's arguments; false on a usage error.
bool ParseRenderArguments(const std::vector<std::string>& args, RenderOptions& options) {
    bool stepGiven = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--stubs" && hasValue) {
            options.stubFolder = args[++i];
        } else if (a == "--out" && hasValue) {
            options.outFolder = args[++i];
        } else if (a == "--size" && hasValue) {
            if (!ParseSize(args[++i], options.width, options.height)) {
                std::fprintf(stderr, "lumo: not a size from 1x1 to %dx%d: %s\n", kMaxRenderSide, kMaxRenderSide,
                             args[i].c_str());
                return false;
            }
        } else if (a == "--at" && hasValue && options.times.empty()) {
            if (!ParseTimeList(args[++i], options.times)) {
                std::fprintf(stderr, "lumo: not a list of times: %s\n", args[i].c_str());
                return false;
            }
        } else if (a == "--step" && hasValue && !stepGiven) {
            stepGiven = true;
            if (!ParseTime(args[++i].c_str(), options.step) || !(options.step > 0.0f) || !std::isfinite(options.step)) {
                std::fprintf(stderr, "lumo: not a step above 0: %s\n", args[i].c_str());
                return false;
            }
        } else if (options.path.empty() && a.rfind("--", 0) != 0) {
            options.path = a;
        } else {
            return false;
        }
    }
    if (stepGiven && !options.times.empty()) {
        std::fprintf(stderr, "lumo: --at and --step exclude each other\n");
        return false;
    }
    return !options.path.empty();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    ConsoleSink sink;
    // Every subcommand loads documents, some without starting the engine.
    RegisterNodeClasses();
    if (!args.empty() && args[0] == "-v") {
        sink.verbose = true;
        args.erase(args.begin());
    }
    Logger::Get().AddSink(Delegate::ForMember<ConsoleSink, &ConsoleSink::OnMessage, LogMessage>(&sink));

    if (!args.empty() && args[0] == "validate") {
        std::string stubFolder;
        std::string file;
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--stubs" && i + 1 < args.size()) {
                stubFolder = args[++i];
            } else if (file.empty()) {
                file = args[i];
            } else {
                file.clear();
                break;
            }
        }
        if (!file.empty()) {
            // The messages are what validate is asked for: they go to standard output.
            sink.out = stdout;
            return Validate(file, stubFolder, sink);
        }
    }
    if (args.size() >= 3 && args[0] == "eval") {
        std::vector<float> times;
        for (size_t i = 3; i < args.size(); ++i) {
            float t = 0;
            if (!ParseTime(args[i].c_str(), t)) {
                std::fprintf(stderr, "lumo: not a time: %s\n", args[i].c_str());
                return kExitUsage;
            }
            times.push_back(t);
        }
        if (times.empty()) times.push_back(0.0f);
        return Eval(args[1], args[2], times);
    }
    if (!args.empty() && args[0] == "shaders") {
        ShaderReportOptions options;
        std::string file;
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--builtin") {
                options.builtin = true;
            } else if (args[i] == "--stubs" && i + 1 < args.size()) {
                options.stubFolder = args[++i];
            } else if (file.empty() && args[i].rfind("--", 0) != 0) {
                file = args[i];
            } else {
                file.clear();
                break;
            }
        }
        if (!file.empty()) {
            // The document's own messages go to standard error; the report
            // to standard output.
            options.path = file;
            return ReportShaders(options);
        }
    }
    if (!args.empty() && args[0] == "render") {
        RenderOptions options;
        // The frames' progress and the document's messages go to standard
        // error; the summary to standard output.
        if (ParseRenderArguments(args, options)) return Render(options, sink);
    }
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

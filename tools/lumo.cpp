// lumo: the author's command-line companion to the player.
//
//   lumo validate FILE              load FILE as the player does, print every
//                                   warning and error, then a summary line
//   lumo eval FILE NAME [TIME...]   print the value of the node named NAME at
//                                   each TIME (default 0)
//   lumo shaders [--builtin] [--stubs DIR] FILE
//                                   print the generated GLSL of every "Pass" of
//                                   FILE (and of the built-in passes) and
//                                   whether it compiles and links
//
// Exit status: 0 success, 1 errors in the document (or NAME not found, or a
// pass that failed to build), 2 when the file cannot be read or parsed, 64
// on a usage error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "tools/DocumentInspector.h"
#include "tools/ShaderReport.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitErrors = 1;
constexpr int kExitUnreadable = 2;
constexpr int kExitUsage = 64;

const char* const kUsage =
    "usage: lumo validate FILE\n"
    "       lumo eval FILE NAME [TIME...]\n"
    "       lumo shaders [--builtin] [--stubs DIR] FILE\n";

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

int Validate(const std::string& path, ConsoleSink& sink) {
    DocumentInspector inspector;
    LoadOutcome outcome = inspector.Load(path);
    DocumentStats stats = inspector.Stats();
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

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    ConsoleSink sink;
    if (!args.empty() && args[0] == "-v") {
        sink.verbose = true;
        args.erase(args.begin());
    }
    Logger::Get().AddSink(Delegate::ForMember<ConsoleSink, &ConsoleSink::OnMessage, LogMessage>(&sink));

    if (args.size() == 2 && args[0] == "validate") {
        // The messages are what validate is asked for: they go to standard output.
        sink.out = stdout;
        return Validate(args[1], sink);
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
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

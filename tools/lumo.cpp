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
#include "tools/HeadlessEngine.h"
#include "shaders/Pass.h"
#include "tools/ShaderReport.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitErrors = 1;
constexpr int kExitUnreadable = 2;
constexpr int kExitUsage = 64;

const char* const kUsage =
    "usage: lumo validate [--stubs DIR] FILE\n"
    "       lumo eval FILE NAME [TIME...]\n"
    "       lumo shaders [--builtin] [--stubs DIR] FILE\n";

// Counts warnings and errors; prints them (and, when verbose, everything).
struct ConsoleSink {
    bool verbose = false;
    bool hideIncompletePasses = false;
    std::FILE* out = stderr;
    int warnings = 0;
    int errors = 0;
    void OnMessage(LogMessage message) {
        // A pass is built each time one of its stubs is connected, so while a
        // document loads every pass reports its other stub missing; validate
        // judges the passes once the document is whole instead.
        if (hideIncompletePasses && (std::strstr(message.text, "]: vertex stub is nullptr") ||
                                     std::strstr(message.text, "]: fragment stub is nullptr"))) {
            return;
        }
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

int Validate(const std::string& path, const std::string& stubFolder, ConsoleSink& sink) {
    // Loaded as the player loads it: with the OpenGL layer, the stub library
    // and the built-in passes up, so textures, meshes and passes are checked too.
    HeadlessEngine engine(stubFolder);
    LoadOutcome outcome;
    DocumentStats stats;
    {
        DocumentInspector inspector;
        sink.hideIncompletePasses = true;
        outcome = inspector.Load(path);
        stats = inspector.Stats();
        for (const NodePtr& node : inspector.Nodes()) {
            const auto* pass = dynamic_cast<const Pass*>(node.get());
            if (!pass) continue;
            if (!pass->vertexShader.GetNode() || !pass->fragmentShader.GetNode()) {
                LOG_ERROR("lumo validate", "Pass \"%s\" has no %s stub connected; it draws nothing.",
                          node->GetName().c_str(), pass->vertexShader.GetNode() ? "fragment" : "vertex");
            }
        }
    }  // releasing the document disconnects stubs from passes too
    sink.hideIncompletePasses = false;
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
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

// lumo play: the author's live loop. Plays the production in a folder with
// the player's engine, targets and frame loop (ProductionSession) and the
// live session's clock, keys and reloads (startup/LiveSession.h):
//
//   lumo play [--window | --full] [--size WxH] [--from BEAT] [--loop A-B] [--no-watch]
//             [--events FILE] [DIR]
//
// `lumo studio` runs the same way (RunLiveCommand), with its edits besides.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/LiveCommand.h"
#include "cli/StopSignals.h"
#include "platform/Window.h"
#include "tools/ExitStatus.h"

namespace {

constexpr int kExitCannotPlay = kExitErrors;
constexpr int kExitNoOutput = kExitNoEngine;

struct PlayOptions {
    Platform::WindowMode mode = Platform::WindowMode::Windowed;
    int width = 0;
    int height = 0;
    LiveOptions live;
    std::string events;  // empty: none written
    std::string folder = ".";
};

// The options of a line the parser has read; false, after saying why, when
// --window and --full are both given.
bool ReadPlayOptions(const CommandLine& line, PlayOptions& options) {
    if (line.Has("--window") && line.Has("--full")) {
        std::fprintf(stderr, "lumo: --window and --full exclude each other\n");
        return false;
    }
    if (line.Has("--full")) options.mode = Platform::WindowMode::FullScreen;
    if (line.Has("--size")) {
        options.width = static_cast<int>(line.Numbers("--size")[0]);
        options.height = static_cast<int>(line.Numbers("--size")[1]);
    }
    options.live.fromGiven = line.Has("--from");
    options.live.from = line.Number("--from", 0.0);
    options.live.loopGiven = line.Has("--loop");
    if (options.live.loopGiven) {
        options.live.loopStart = line.Numbers("--loop")[0];
        options.live.loopEnd = line.Numbers("--loop")[1];
    }
    options.live.watch = !line.Has("--no-watch");
    options.events = line.Text("--events");
    if (!line.Operands().empty()) options.folder = line.Operand(0);
    return true;
}

}  // namespace

int RunLiveCommand(const CommandLine& line, const char* tool, const std::function<bool()>& prepare,
                   const std::function<void(ProductionSession&, LiveSession&, SessionEvents&)>& drive) {
    PlayOptions options;
    if (!ReadPlayOptions(line, options)) return kExitUsage;
    options.live.tool = tool;
    options.live.stopRequested = [] { return StopSignal() != 0; };
    // Opened before the folder changes: FILE is relative to where lumo was started.
    SessionEvents events;
    std::string eventsError;
    if (!options.events.empty() && !events.Open(options.events, eventsError)) {
        std::fprintf(stderr, "%s: %s\n", tool, eventsError.c_str());
        return kExitCannotPlay;
    }
    if (prepare && !prepare()) return kExitCannotPlay;
    if (chdir(options.folder.c_str()) != 0) {
        std::fprintf(stderr, "%s: cannot open the folder \"%s\"\n", tool, options.folder.c_str());
        return kExitCannotPlay;
    }
    // SIGINT and SIGTERM end the playback after the frame in hand.
    CatchStopSignals();
    // Kept for the rest of the process: the exit may come while it ends.
    static std::string lost;
    lost = std::string(tool) + ": the display went away; stopping.";
    Platform::SetDisplayLossExit(lost.c_str(), kExitNoOutput);

    ProductionSession session;
    session.SetEvents(&events);
    SessionOptions sessionOptions;
    sessionOptions.mode = options.mode;
    sessionOptions.renderWidth = options.width;
    sessionOptions.renderHeight = options.height;
    sessionOptions.placeFindings = true;
    if (session.Open(sessionOptions) != kPlayerExitOk) return kExitNoOutput;
    std::error_code error;
    if (std::filesystem::exists(kLoadingDocument, error) && session.ShowLoadingScreen() != kPlayerExitOk)
        return kExitCannotPlay;
    if (session.LoadDemo() != kPlayerExitOk) return kExitCannotPlay;

    {
        LiveSession live(session, options.live, events);
        live.Start();
        drive(session, live, events);
        live.PrintSummary();
    }
    if (StopSignal() != 0) return kExitSignalBase + StopSignal();
    return kExitOk;
}

int RunPlay(const CommandLine& line, FindingConsole&) {
    return RunLiveCommand(line, "lumo play", nullptr,
                          [](ProductionSession& session, LiveSession& live, SessionEvents&) {
                              RunFrameLoop(session, live);
                          });
}

// `lumo concat`: joins the video segments of a render split by --frames,
// without re-encoding, and muxes the music.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Music.h"
#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/JsonWriter.h"
#include "core/Logger.h"
#include "platform/VideoConcat.h"
#include "tools/ExitStatus.h"
#include "tools/FindingConsole.h"

// Joins the operands as segments in command-line order, adds the music if any is found, and maps a
// failed join onto a diagnostic code and kExitErrors.
int RunConcat(const CommandLine& line, FindingConsole& sink) {
    const std::string out = line.Text("--out");
    // --out is checked first, so a missing output fails with the usage status before any segment
    // is read.
    if (out.empty()) {
        std::fprintf(stderr, "lumo: concat needs --out OUT.mp4\n");
        return kExitUsage;
    }
    std::vector<std::string> segments;
    for (const ArgumentValue& segment : line.Operands()) segments.push_back(segment.text);
    const std::string music = FindMusic(line.Text("--music"), "");
    // Missing music only warns; the segments are still joined, without sound.
    if (music.empty()) {
        TOOL_WARNING("lumo concat", DiagnosticCodes::kSilentVideo,
                     "No music (no --music, no %s here): the video is silent.", kMusicFile);
    }
    const Platform::ConcatResult result = Platform::ConcatVideos(segments, music, out);
    if (!result.ok) {
        using Fault = Platform::ConcatResult::Fault;
        // An unreadable segment and mismatched segments get their own codes; any other fault is
        // reported as a write failure.
        const char* code = result.fault == Fault::kUnreadableInput ? DiagnosticCodes::kUnreadableFile
                           : result.fault == Fault::kMismatch      ? DiagnosticCodes::kSegmentMismatch
                                                                   : DiagnosticCodes::kCannotWrite;
        TOOL_ERROR("lumo concat", code, "Cannot join the segments into \"%s\": %s", out.c_str(),
                   result.error.c_str());
        return kExitErrors;
    }
    // The JSON result records the music as null when none was found; the text form prints one line
    // such as "out.mp4: 3 segments, 720 frames, 30.00 s".
    if (sink.Json()) {
        sink.Result().Key("out").String(out).Key("segments").Int(static_cast<int64_t>(segments.size()));
        sink.Result().Key("frames").Int(result.frames).Key("seconds").Number(result.seconds);
        sink.Result().Key("music").StringOrNull(music);
    } else {
        std::printf("%s: %zu segments, %lld frames, %.2f s\n", out.c_str(), segments.size(),
                    static_cast<long long>(result.frames), result.seconds);
    }
    return kExitOk;
}

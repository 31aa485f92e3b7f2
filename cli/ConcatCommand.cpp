// `lumo concat`: joins the video segments of a render split by --frames,
// without re-encoding, and muxes the music.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/Logger.h"
#include "platform/VideoConcat.h"
#include "tools/ExitStatus.h"
#include "tools/FindingConsole.h"

int RunConcat(const CommandLine& line, ConsoleSink&) {
    const std::string out = line.Text("--out");
    if (out.empty()) {
        std::fprintf(stderr, "lumo: concat needs --out OUT.mp4\n");
        return kExitUsage;
    }
    std::vector<std::string> segments;
    for (const ArgumentValue& segment : line.Operands()) segments.push_back(segment.text);
    std::string music = line.Text("--music");
    std::error_code ignored;
    if (music.empty() && std::filesystem::is_regular_file(kMusicFile, ignored)) music = kMusicFile;
    if (music.empty()) {
        TOOL_WARNING("lumo concat", DiagnosticCodes::kSilentVideo,
                     "No music (no --music, no %s here): the video is silent.", kMusicFile);
    }
    const Platform::ConcatResult result = Platform::ConcatVideos(segments, music, out);
    if (!result.ok) {
        TOOL_ERROR("lumo concat", DiagnosticCodes::kCannotWrite, "Cannot join the segments into \"%s\": %s",
                   out.c_str(), result.error.c_str());
        return kExitErrors;
    }
    std::printf("%s: %zu segments, %lld frames, %.2f s\n", out.c_str(), segments.size(),
                static_cast<long long>(result.frames), result.seconds);
    return kExitOk;
}

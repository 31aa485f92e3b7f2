// `lumo shaders`: the generated GLSL of every pass and whether it builds
// (tools/ShaderReport.h).
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "tools/FindingConsole.h"
#include "tools/ShaderReport.h"

int RunShaders(const CommandLine& line, FindingConsole& sink) {
    ShaderReportOptions options;
    options.path = line.Operand(0);
    options.builtin = line.Has("--builtin");
    options.stubFolder = line.Text("--stubs");
    // The document's own messages go to standard error; the report to
    // standard output.
    return ReportShaders(options, sink.Json() ? &sink.Result() : nullptr);
}

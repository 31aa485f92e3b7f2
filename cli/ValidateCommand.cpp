// `lumo validate`: loads a document as the player does, builds every program
// the player would draw with, reads the music beside it, and reports every
// finding, then a count of nodes, connections, errors and warnings.
#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "tools/FindingConsole.h"
#include "tools/DocumentInspector.h"
#include "tools/ExitStatus.h"
#include "tools/HeadlessEngine.h"

int RunValidate(const CommandLine& line, FindingConsole& sink) {
    // A production folder stands for its demo.lumo, as `lumo play DIR` takes it.
    std::string path = line.Operand(0);
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        path = (std::filesystem::path(path) / "demo.lumo").string();
        sink.document = path;
    }
    // Findings are what validate is asked for: as JSON, the array is its
    // whole standard output, for a script to read.
    sink.findingsAlone = true;
    // Loaded as the player loads it, with the OpenGL layer, the stub library
    // and the built-in passes up. Loading itself needs no context; with one,
    // every texture and mesh is made as the player's first evaluation makes
    // it, and one that cannot be made is an error. Passes build silently
    // while the document loads; they are judged once it is whole.
    HeadlessEngine engine(line.Text("--stubs"), path);
    LoadOutcome outcome;
    DocumentStats stats;
    {
        DocumentInspector inspector;
        outcome = inspector.Load(path);
        stats = inspector.Stats();
        // Findings about nodes and library stubs from here on are placed by
        // what the load noted.
        const DiagnosticContext placing = inspector.PlaceFindings();
        if (engine.HasContext()) inspector.MakeResources();
        inspector.ReportPasses(engine.HasContext());
        inspector.CheckLibraryCopies(engine.HasContext());
        // The music the player plays with it: demo.mp3 beside the document.
        if (outcome == LoadOutcome::Loaded)
            inspector.CheckMusic((std::filesystem::path(path).parent_path() / "demo.mp3").string(),
                                 "the production plays without sound");
    }  // the document goes before the engine
    std::fflush(stdout);
    if (sink.format == FindingFormat::kText)
        std::printf("%zu nodes, %zu connections, %d errors, %d warnings\n", stats.nodes, stats.connections,
                    sink.errors, sink.warnings);
    return outcome == LoadOutcome::Unreadable ? kExitUnreadable : kExitOk;
}

// lumo: the author's command-line companion to the player. Its commands,
// their options and their help are rows of one table (cli/CommandTable.cpp);
// this is the dispatcher: `lumo --help` lists the commands, `lumo COMMAND
// --help` prints one's help, both on standard output with status 0; a line
// the parser refuses prints what was wrong and the usage on standard error,
// with status 64 (`lumo help COMMAND` is `lumo COMMAND --help`). Exit
// statuses: tools/ExitStatus.h, read by one rule (ExitStatusOf).
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/CommandTable.h"
#include "cli/HelpText.h"
#include "core/EditDistance.h"
#include "core/LargeStack.h"
#include "core/Logger.h"
#include "startup/EngineStartup.h"
#include "tools/FindingConsole.h"
#include "tools/ExitStatus.h"

namespace {

constexpr const char* kVerbose = "-v";
constexpr const char* kFormat = "--format";
constexpr const char* kHelpCommand = "help";
// The document `lumo play` plays, in its production folder.
constexpr const char* kPlayedDocument = "demo.lumo";

bool AsksForOverview(const std::string& arg) { return arg == "--help" || arg == "-h" || arg == kHelpCommand; }

void PrintUsageError(const CommandEntry& command, const std::string& problem) {
    if (!problem.empty()) std::fprintf(stderr, "lumo: %s\n", problem.c_str());
    PrintUsage(command, stderr);
    std::fprintf(stderr, "(lumo %s --help says more)\n", command.name);
}

// "no command "rendr"; did you mean "render"?" and the overview, on standard error.
int NoSuchCommand(const std::string& name) {
    std::vector<std::string> names;
    for (const CommandEntry& command : Commands()) names.push_back(command.name);
    std::fprintf(stderr, "lumo: no command \"%s\"%s\n", name.c_str(), DidYouMean(ClosestNames(name, names)).c_str());
    PrintOverview(stderr);
    return kExitUsage;
}

int Run(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    FindingConsole sink;
    if (!args.empty() && args[0] == kVerbose) {
        sink.verbose = true;
        args.erase(args.begin());
    }
    if (args.size() == 1 && AsksForOverview(args[0])) {
        PrintOverview(stdout);
        return kExitOk;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::printf("lumo %s\n", LUMO_VERSION);
        return kExitOk;
    }
    // `lumo help COMMAND` is `lumo COMMAND --help`.
    if (args.size() == 2 && args[0] == kHelpCommand) {
        const CommandEntry* command = FindCommand(args[1]);
        if (command == nullptr) return NoSuchCommand(args[1]);
        PrintCommandHelp(*command, stdout);
        return kExitOk;
    }
    if (args.empty()) {
        PrintOverview(stderr);
        return kExitUsage;
    }
    const CommandEntry* command = FindCommand(args[0]);
    if (command == nullptr) return NoSuchCommand(args[0]);
    CommandLine line;
    switch (line.Parse(command->name, std::vector<std::string>(args.begin() + 1, args.end()))) {
        case CommandLine::Outcome::Help:
            PrintCommandHelp(*command, stdout);
            return kExitOk;
        case CommandLine::Outcome::UsageError:
            PrintUsageError(*command, line.Error());
            return kExitUsage;
        case CommandLine::Outcome::Run:
            break;
    }
    // The parser has held the value to the option's words.
    if (line.Text(kFormat) == "json") sink.format = FindingFormat::kJson;
    // Findings that name no file are about the document the command was given.
    sink.document = std::string(command->name) == "play" ? kPlayedDocument
                    : std::string(command->name) == "concat" || line.Operands().empty() ? std::string()
                                                                                           : line.Operand(0);
    // Every command loads documents, some without starting the engine.
    RegisterNodeClasses();
    const int status = ExitStatusOf(command->run(line, sink), sink);
    // A command that finds options excluding each other has said so already.
    if (status == kExitUsage) {
        PrintUsageError(*command, std::string());
        return status;
    }
    sink.Finish();
    return status;
}

}  // namespace

// Everything runs on a thread with a large stack, where the OpenGL driver's
// compiler has room for the longest stubs the builder lets through
// (core/LargeStack.h).
int main(int argc, char** argv) { ExitOnLargeStack([&] { return Run(argc, argv); }); }

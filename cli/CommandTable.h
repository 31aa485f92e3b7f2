// The one table of `lumo`'s commands, their options and their operands.
// The parser (cli/CommandLine.h) reads every command line by it, and the
// help (cli/HelpText.h) prints it; nothing else lists an option.
#pragma once

#include <span>
#include <string>

#include "cli/CommandLine.h"

class FindingConsole;

// Runs a command whose line parsed; returns the exit status (kExitUsage
// after saying what was wrong, when the options exclude each other).
using CommandRun = int (*)(const CommandLine& line, FindingConsole& sink);

struct CommandEntry {
    const char* name;
    const char* summary;      // one line for `lumo --help`
    const char* synopsis;     // its forms, each "NAME ..." on a line; indented lines continue one
    const char* description;  // what it does, before the options in its help
    const char* exitStatus;   // after them
    CommandRun run;
    bool listed = true;       // shown by `lumo --help`
};

// One exit status of every command: `brief` for `lumo --help`, `meaning`
// for the manual.
struct ExitStatusEntry {
    const char* status;  // "64", "130, 143"
    const char* brief;
    const char* meaning;
};

// The options before the command (`lumo -v COMMAND`).
struct GlobalOptionEntry {
    const char* name;
    const char* help;
};

// Where the commands that take --stubs find the stub library.
extern const char* const kStubSearchHelp;

std::span<const CommandEntry> Commands();
std::span<const ExitStatusEntry> ExitStatuses();
std::span<const GlobalOptionEntry> GlobalOptions();
std::span<const OptionEntry> Options();
std::span<const OperandEntry> Operands();

const CommandEntry* FindCommand(const std::string& name);
// Whether `option` belongs to `command`.
bool TakesOption(const OptionEntry& option, const std::string& command);
// The option `name` of `command`, or nullptr.
const OptionEntry* FindOption(const std::string& command, const std::string& name);

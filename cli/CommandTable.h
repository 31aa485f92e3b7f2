// The one table of `lumo`'s commands, their options and their operands.
// The parser (cli/CommandLine.h) reads every command line by it, and the
// help (cli/HelpText.h) prints it; nothing else lists an option.
#pragma once

#include <span>
#include <string>

#include "cli/CommandLine.h"

struct ConsoleSink;

// Runs a command whose line parsed; returns the exit status (kExitUsage
// after saying what was wrong, when the options exclude each other).
using CommandRun = int (*)(const CommandLine& line, ConsoleSink& sink);

struct CommandSpec {
    const char* name;
    const char* summary;      // one line for `lumo --help`
    const char* synopsis;     // its forms, each "NAME ..." on a line; indented lines continue one
    const char* description;  // what it does, before the options in its help
    const char* exitStatus;   // after them
    CommandRun run;
    bool listed = true;       // shown by `lumo --help`
};

std::span<const CommandSpec> Commands();
std::span<const OptionSpec> Options();
std::span<const OperandSpec> Operands();

const CommandSpec* FindCommand(const std::string& name);
// Whether `option` belongs to `command`.
bool TakesOption(const OptionSpec& option, const std::string& command);
// The option `name` of `command`, or nullptr.
const OptionSpec* FindOption(const std::string& command, const std::string& name);

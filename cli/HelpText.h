// `lumo --help` and `lumo COMMAND --help`, printed from the command table:
// a command's usage, its description, an aligned line (or lines) for each
// of its options, where the stubs are found, and its exit status.
#pragma once

#include <cstdio>

struct CommandEntry;

// The overview: every listed command with its summary and its forms.
void PrintOverview(std::FILE* out);
// "usage: lumo NAME ...", each form on a line.
void PrintUsage(const CommandEntry& command, std::FILE* out);
// The usage, then the description, the options and the exit status.
void PrintCommandHelp(const CommandEntry& command, std::FILE* out);

/*
 * Prints lumo's help text from the command table: the overview of every listed command, one
 * command's usage, and one command's full help. PrintForms writes each line of a command's
 * synopsis. PrintWrapped breaks help text into lines of at most kLineWidth under an aligned
 * column. A command's option column is as wide as the widest option it takes, so PrintCommandHelp
 * makes two passes over Options(): one to measure, one to print.
 */
#include "cli/HelpText.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "cli/CommandTable.h"

namespace {

// Help lines are wrapped to fit a terminal of this width.
constexpr size_t kLineWidth = 88;
// Between an option's name and its help.
constexpr size_t kColumnGap = 3;
// Each option line starts here, in a command's help and in the overview.
constexpr const char* kOptionIndent = "  ";
// The width of the overview's column of global options.
constexpr size_t kGlobalColumn = 11;

// The command's forms, each after `lead` and "lumo ", continuation lines
// indented under it.
void PrintForms(const CommandEntry& command, const char* lead, std::FILE* out) {
    // Spaces as wide as lead, so the synopsis's later lines line up under the first line's text.
    const std::string indent(std::strlen(lead), ' ');
    const std::string usage = command.synopsis;
    // The synopsis is split at each '\n'. The last line may end without a newline; a trailing
    // newline ends the loop without printing an empty line.
    for (size_t start = 0, end; start < usage.size(); start = end + 1) {
        end = usage.find('\n', start);
        if (end == std::string::npos) end = usage.size();
        const std::string line = usage.substr(start, end - start);
        // A line that starts with a space continues the form above it. It gets four spaces instead
        // of "lumo ", which puts it one column further in than the "lumo" word.
        const bool continues = line.rfind(' ', 0) == 0;
        std::fprintf(out, "%s%s%s\n", start == 0 ? lead : indent.c_str(), continues ? "    " : "lumo ", line.c_str());
    }
}

// The name with its argument word, as "--size WxH"; the option column is measured by this.
std::string OptionName(const OptionEntry& option) {
    std::string name = option.name;
    if (option.argument != nullptr) name += std::string(" ") + option.argument;
    return name;
}

// `text` in lines of at most kLineWidth, the first after `lead`, the rest
// indented as far.
void PrintWrapped(const std::string& lead, const std::string& text, std::FILE* out) {
    // The columns left after lead, e.g. 88 - 20 = 68. A lead of kLineWidth or wider leaves 1, so
    // each word goes on its own line.
    const size_t room = kLineWidth > lead.size() ? kLineWidth - lead.size() : 1;
    std::string line = lead;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.size();
        if (end - start > room) {
            // Breaks at the last space at or before start + room. When no space lies after start,
            // it breaks at the first space past the room, so a long word stays whole on its own
            // line. With no space left, the rest goes out as one line.
            end = text.rfind(' ', start + room);
            if (end == std::string::npos || end <= start) end = text.find(' ', start + room);
            if (end == std::string::npos) end = text.size();
        }
        std::fprintf(out, "%s%s\n", line.c_str(), text.substr(start, end - start).c_str());
        line.assign(lead.size(), ' ');
        // Skips the space the line was broken at.
        start = end + 1;
    }
}

}  // namespace

void PrintUsage(const CommandEntry& command, std::FILE* out) { PrintForms(command, "usage: ", out); }

// The first pass finds the widest option this command takes and whether --stubs is among them; a
// command taking none prints no option block.
void PrintCommandHelp(const CommandEntry& command, std::FILE* out) {
    PrintUsage(command, out);
    std::fprintf(out, "\n%s", command.description);
    size_t width = 0;
    bool takesStubs = false;
    for (const OptionEntry& option : Options()) {
        if (!TakesOption(option, command.name)) continue;
        width = std::max(width, OptionName(option).size());
        takesStubs = takesStubs || std::strcmp(option.name, "--stubs") == 0;
    }
    if (width > 0) {
        std::fputs("\n", out);
        for (const OptionEntry& option : Options()) {
            if (!TakesOption(option, command.name)) continue;
            std::string lead = kOptionIndent + OptionName(option);
            // Pads to indent + widest + gap, e.g. 2 + 12 + 3 = 17, so every help text starts in
            // column 17.
            lead.resize(std::strlen(kOptionIndent) + width + kColumnGap, ' ');
            PrintWrapped(lead, option.help, out);
        }
    }
    // The stub search help goes only to commands that take --stubs.
    if (takesStubs) std::fprintf(out, "\n%s", kStubSearchHelp);
    std::fprintf(out, "\n%s", command.exitStatus);
}

void PrintOverview(std::FILE* out) {
    std::fputs("usage: lumo [-v] COMMAND [OPTION...] FILE\n"
               "       lumo COMMAND --help | lumo help COMMAND\n"
               "       lumo --help | --version\n"
               "\n"
               "The command-line companion of the Lumo player. Commands:\n",
               out);
    for (const CommandEntry& command : Commands())
        if (command.listed) std::fprintf(out, "  %-9s %s\n", command.name, command.summary);
    std::fputs("\n", out);
    for (const CommandEntry& command : Commands())
        if (command.listed) PrintForms(command, "  ", out);
    std::fputs("\n", out);
    for (const GlobalOptionEntry& option : GlobalOptions()) {
        std::string lead = kOptionIndent + std::string(option.name);
        // resize pads (or cuts) the lead to 2 + 11 = 13 characters.
        lead.resize(std::strlen(kOptionIndent) + kGlobalColumn, ' ');
        PrintWrapped(lead, option.help, out);
    }
    std::fprintf(out, "\n%s\n", kStubSearchHelp);
    std::string statuses;
    for (const ExitStatusEntry& status : ExitStatuses())
        statuses += std::string(statuses.empty() ? "" : ", ") + status.status + " " + status.brief;
    PrintWrapped("", "Exit status: " + statuses + ". See lumo(1).", out);
}

#include "cli/TableExport.h"

#include <cstdio>
#include <string>

#include "cli/CommandTable.h"
#include "core/JsonText.h"

namespace {

const char* TypeName(ArgumentType type) {
    switch (type) {
        case ArgumentType::Flag: return "flag";
        case ArgumentType::Text: return "text";
        case ArgumentType::Folder: return "folder";
        case ArgumentType::File: return "file";
        case ArgumentType::Number: return "number";
        case ArgumentType::Whole: return "whole";
        case ArgumentType::Size: return "size";
        case ArgumentType::NumberList: return "number list";
        case ArgumentType::NumberRange: return "number range";
        case ArgumentType::WholeRange: return "whole range";
    }
    return "text";
}

std::string OrNull(const char* text) { return text != nullptr ? JsonQuoted(text) : "null"; }

// The type, the extensions of a file, the words it may be and what the value must be.
std::string ValueFields(const ValueRule& value) {
    std::string fields = "\"type\": " + JsonQuoted(TypeName(value.type)) + ", \"extensions\": " +
                         OrNull(value.extensions) + ", \"words\": " + OrNull(value.words);
    if (value.noun != nullptr) fields += ", \"expected\": " + JsonQuoted(CommandLine::Expected(value));
    return fields;
}

// The commands of a space-separated list, as a JSON array.
std::string CommandList(const std::string& commands) {
    std::string list = "[";
    size_t start = 0;
    while (start < commands.size()) {
        size_t end = commands.find(' ', start);
        if (end == std::string::npos) end = commands.size();
        list += (list.size() > 1 ? ", " : "") + JsonQuoted(commands.substr(start, end - start));
        start = end + 1;
    }
    return list + "]";
}

template <typename Rows, typename Print>
void PrintArray(const char* name, const Rows& rows, Print print, bool last = false) {
    std::printf("  \"%s\": [\n", name);
    for (size_t i = 0; i < rows.size(); ++i) {
        std::printf("    {");
        print(rows[i]);
        std::printf("}%s\n", i + 1 < rows.size() ? "," : "");
    }
    std::printf("  ]%s\n", last ? "" : ",");
}

}  // namespace

void PrintCommandTable() {
    std::printf("{\n  \"stubSearch\": %s,\n", JsonQuoted(kStubSearchHelp).c_str());
    PrintArray("globalOptions", GlobalOptions(), [](const GlobalOptionEntry& o) {
        std::printf("\"name\": %s, \"help\": %s", JsonQuoted(o.name).c_str(), JsonQuoted(o.help).c_str());
    });
    PrintArray("exitStatuses", ExitStatuses(), [](const ExitStatusEntry& s) {
        std::printf("\"status\": %s, \"brief\": %s, \"meaning\": %s", JsonQuoted(s.status).c_str(),
                    JsonQuoted(s.brief).c_str(), JsonQuoted(s.meaning).c_str());
    });
    PrintArray("commands", Commands(), [](const CommandEntry& c) {
        std::printf("\"name\": %s, \"summary\": %s, \"synopsis\": %s, \"description\": %s, \"exitStatus\": %s, "
                    "\"listed\": %s",
                    JsonQuoted(c.name).c_str(), JsonQuoted(c.summary).c_str(), JsonQuoted(c.synopsis).c_str(),
                    JsonQuoted(c.description).c_str(), JsonQuoted(c.exitStatus).c_str(),
                    c.listed ? "true" : "false");
    });
    PrintArray("options", Options(), [](const OptionEntry& o) {
        std::printf("\"name\": %s, \"argument\": %s, %s, \"help\": %s, \"commands\": %s", JsonQuoted(o.name).c_str(),
                    OrNull(o.argument).c_str(), ValueFields(o.value).c_str(), JsonQuoted(o.help).c_str(),
                    CommandList(o.commands).c_str());
    });
    PrintArray(
        "operands", Operands(),
        [](const OperandEntry& o) {
            std::printf("\"command\": %s, \"name\": %s, %s, \"required\": %s, \"repeats\": %s",
                        JsonQuoted(o.command).c_str(), JsonQuoted(o.name).c_str(), ValueFields(o.value).c_str(),
                        o.required ? "true" : "false", o.repeats ? "true" : "false");
        },
        true);
    std::printf("}\n");
}

/*
 * Writes the command table as one indented JSON object on standard output: the stub search help,
 * then named arrays with one object per row. WriteArray opens each array and each row object, and
 * a lambda per array fills in that row's keys. Options and operands share the value-rule fields
 * from ValueFields. An option's space-separated list of commands becomes a JSON array of strings.
 * The text is built in memory and printed once at the end.
 */
#include "cli/TableExport.h"

#include <cstdio>
#include <string>

#include "cli/CommandTable.h"
#include "core/JsonWriter.h"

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
    // Reached only for a value that is none of the listed enumerators; such a value is written as
    // "text".
    return "text";
}

// The type, the extensions of a file, the words it may be and what the value must be.
void ValueFields(JsonWriter& json, const ValueRule& value) {
    json.Key("type").String(TypeName(value.type)).Key("extensions").String(value.extensions);
    json.Key("words").String(value.words);
    // "expected" is written only when the rule has a noun or words; CommandLine::Expected builds
    // its text from the whole rule.
    if (value.noun != nullptr || value.words != nullptr) json.Key("expected").String(CommandLine::Expected(value));
}

// The commands of a space-separated list, as a JSON array.
void CommandList(JsonWriter& json, const std::string& commands) {
    json.BeginArray();
    size_t start = 0;
    // Splits on single spaces: "play render" gives ["play","render"] and an empty string gives [].
    // Two spaces in a row give an empty string between them, and a trailing space adds nothing.
    while (start < commands.size()) {
        size_t end = commands.find(' ', start);
        if (end == std::string::npos) end = commands.size();
        json.String(commands.substr(start, end - start));
        start = end + 1;
    }
    json.EndArray();
}

// Writes `name` as a key, then an array with one object per row. `write` adds the row's keys
// inside an object that is already open, so it must neither open nor close that object.
template <typename Rows, typename Write>
void WriteArray(JsonWriter& json, const char* name, const Rows& rows, Write write) {
    json.Key(name).BeginArray();
    for (const auto& row : rows) {
        json.BeginObject();
        write(row);
        json.EndObject();
    }
    json.EndArray();
}

}  // namespace

void PrintCommandTable() {
    JsonWriter json(JsonWriter::Layout::kIndented);
    // The members come in a fixed order: the help text, then the five arrays, each written in the
    // order its table gives.
    json.BeginObject().Key("stubSearch").String(kStubSearchHelp);
    WriteArray(json, "globalOptions", GlobalOptions(), [&](const GlobalOptionEntry& o) {
        json.Key("name").String(o.name).Key("help").String(o.help);
    });
    WriteArray(json, "exitStatuses", ExitStatuses(), [&](const ExitStatusEntry& s) {
        json.Key("status").String(s.status).Key("brief").String(s.brief).Key("meaning").String(s.meaning);
    });
    WriteArray(json, "commands", Commands(), [&](const CommandEntry& c) {
        json.Key("name").String(c.name).Key("summary").String(c.summary).Key("synopsis").String(c.synopsis);
        json.Key("description").String(c.description).Key("exitStatus").String(c.exitStatus);
        json.Key("listed").Bool(c.listed);
    });
    WriteArray(json, "options", Options(), [&](const OptionEntry& o) {
        json.Key("name").String(o.name).Key("argument").String(o.argument);
        ValueFields(json, o.value);
        json.Key("help").String(o.help).Key("commands");
        CommandList(json, o.commands);
    });
    WriteArray(json, "operands", Operands(), [&](const OperandEntry& o) {
        json.Key("command").String(o.command).Key("name").String(o.name);
        ValueFields(json, o.value);
        json.Key("required").Bool(o.required).Key("repeats").Bool(o.repeats);
    });
    json.EndObject();
    // The document is printed whole, with one line feed after it.
    std::printf("%s\n", json.Text().c_str());
}

// `lumo eval`: a value node's value at given times.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "core/JsonWriter.h"
#include "tools/DocumentInspector.h"
#include "tools/ExitStatus.h"
#include "tools/FindingConsole.h"
#include "tools/HeadlessEngine.h"

// Loads the document with the stub library, as the player does (its
// materials take their parameters from the library's stubs), and prints
// the values it can compute even when loading logged an error (a broken
// connection elsewhere in the document); the status says so then.
int RunEval(const CommandLine& line, FindingConsole& sink) {
    const std::string path = line.Operand(0);
    std::vector<float> times;
    // The parser has read the times as numbers a float holds.
    for (size_t i = 2; i < line.Operands().size(); ++i) times.push_back(static_cast<float>(line.Operands()[i].numbers[0]));
    if (times.empty()) times.push_back(0.0f);

    HeadlessEngine engine(line.Text("--stubs"), path);
    DocumentInspector inspector;  // goes before the engine
    if (inspector.Load(path) == LoadOutcome::Unreadable) return kExitUnreadable;
    NodePtr node = inspector.FindValueNode(line.Operand(1));
    if (!node) return kExitErrors;
    JsonWriter* json = sink.Json() ? &sink.Result() : nullptr;
    if (json != nullptr) json->Key("values").BeginArray();
    for (float time : times) {
        std::vector<float> components;
        inspector.ValueAt(node, time, components);
        if (json != nullptr) {
            json->BeginObject().Key("time").Float(time).Key("value").BeginArray();
            for (float c : components) json->Float(c);
            json->EndArray().EndObject();
            continue;
        }
        std::printf("%.9g", static_cast<double>(time));
        for (float c : components) std::printf(" %.9g", static_cast<double>(c));
        std::printf("\n");
    }
    if (json != nullptr) json->EndArray();
    return kExitOk;
}

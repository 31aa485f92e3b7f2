// `lumo reference`: prints, as JSON, the tables the engine itself knows and
// the authors' manual is generated from (scripts/make-reference.py): every
// registered node class with the slots a document can name (a value slot's
// type and default, a node slot's single or multi connection and the classes
// it accepts), and the global uniforms a stub may read. The engine is brought
// up headless with the stub library, so that classes whose slots come from
// library stubs ("Solid Material") show them as a document sees them.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/TableExport.h"
#include "core/DiagnosticCodes.h"
#include "core/JsonText.h"
#include "graph/NodeRegistry.h"
#include "graph/Slot.h"
#include "graph/ValueNode.h"
#include "shaders/GlobalUniforms.h"
#include "tools/ExitStatus.h"
#include "tools/HeadlessEngine.h"

namespace {


// The names a document and a stub use for the value types.
const char* TypeName(ValueType type) { return TraitsOf(type).name; }

std::string Number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

// The value type a value slot holds; kNone for a slot that holds nodes (a
// plain slot says yes to every type, a typed node slot to none).
ValueType SlotValueType(const Slot& slot) {
    if (slot.HasValueType(kNone)) return kNone;
    for (ValueType type : {kFloat, kVec2, kVec3, kVec4, kUint, kMatrix, kString, kTexture}) {
        if (slot.HasValueType(type)) return type;
    }
    return kNone;
}

// The default a value slot holds as JSON: a number, an array of components,
// a string, or null for the types documents give no default.
std::string DefaultOf(Slot& slot, ValueType type) {
    const NodePtr& held = slot.GetHeldNode();
    const void* value = held ? held->GetValue() : nullptr;
    if (!value) return "null";
    if (type == kString) return JsonQuoted(*static_cast<const std::string*>(value));
    const int count = type == kMatrix ? 0 : FloatCount(type);
    if (count == 0) return "null";
    const float* floats = static_cast<const float*>(value);
    if (count == 1) return Number(floats[0]);
    std::string out = "[";
    for (int i = 0; i < count; ++i) out += (i ? ", " : "") + Number(floats[i]);
    return out + "]";
}

struct Probe {
    std::string name;
    NodePtr node;
};

int PrintReference(const std::string& stubFolder) {
    HeadlessEngine engine(stubFolder);
    if (!engine.HasContext() || engine.StubFolder().empty()) return kExitNoEngine;
    {
        const NodeRegistry& registry = NodeRegistry::Get();
        // One fresh node of every class, to ask each node slot what it accepts.
        std::vector<Probe> probes;
        for (const std::string& name : registry.DisplayNames()) probes.push_back({name, registry.FindByName(name)->Create()});

        std::printf("{\n  \"classes\": [\n");
        for (size_t c = 0; c < probes.size(); ++c) {
            const NodePtr node = registry.FindByName(probes[c].name)->Create();
            const ValueType output = node->GetValueType();
            std::printf("    {\"name\": %s, \"value\": %s, \"slots\": [", JsonQuoted(probes[c].name).c_str(),
                        output == kNone ? "null" : JsonQuoted(TypeName(output)).c_str());
            const auto& slots = node->GetNamedSlots();
            for (size_t s = 0; s < slots.size(); ++s) {
                Slot& slot = *slots[s].second;
                std::printf("%s\n      {\"name\": %s, ", s ? "," : "", JsonQuoted(*slots[s].first).c_str());
                const ValueType type = SlotValueType(slot);
                if (type != kNone) {
                    // A stub parameter's slot also takes a stub in place of a value.
                    bool stub = false;
                    for (const Probe& probe : probes) {
                        if (probe.name == "Stub") stub = slot.AcceptsNode(probe.node);
                    }
                    std::printf("\"kind\": \"value\", \"type\": \"%s\", \"default\": %s, \"stub\": %s}", TypeName(type),
                                DefaultOf(slot, type).c_str(), stub ? "true" : "false");
                    continue;
                }
                std::string accepts;
                size_t accepted = 0;
                for (const Probe& probe : probes) {
                    if (!slot.AcceptsNode(probe.node)) continue;
                    accepts += (accepted++ ? ", " : "") + JsonQuoted(probe.name);
                }
                std::printf("\"kind\": \"node\", \"multi\": %s, \"accepts\": %s}", slot.IsMulti() ? "true" : "false",
                            accepted == probes.size() ? "\"any\"" : ("[" + accepts + "]").c_str());
            }
            std::printf("%s]}%s\n", slots.empty() ? "" : "\n    ", c + 1 < probes.size() ? "," : "");
        }
        std::printf("  ],\n  \"globals\": [\n");
        for (const GlobalUniformInfo* row = GlobalUniformTable::Rows(); row->id >= 0; ++row) {
            std::printf("    {\"id\": %d, \"name\": %s, \"type\": \"%s\"}%s\n", row->id, JsonQuoted(row->name).c_str(),
                        TypeName(row->valueType), row[1].id >= 0 ? "," : "");
        }
        std::printf("  ],\n  \"codes\": [\n");
        size_t count = 0;
        const DiagnosticCode* codes = DiagnosticCodes::Table(count);
        for (size_t i = 0; i < count; ++i) {
            const DiagnosticCode& row = codes[i];
            const char* severity = row.severity == Severity::kError     ? "error"
                                   : row.severity == Severity::kWarning ? "warning"
                                                                        : "note";
            std::printf("    {\"code\": %s, \"severity\": \"%s\", \"meaning\": %s, \"example\": %s, \"fix\": %s}%s\n",
                        JsonQuoted(row.code).c_str(), severity, JsonQuoted(row.meaning).c_str(), JsonQuoted(row.example).c_str(),
                        JsonQuoted(row.fix).c_str(), i + 1 < count ? "," : "");
        }
        std::printf("  ]\n}\n");
    }  // the nodes go before the engine
    return kExitOk;
}

}  // namespace

// Not listed by `lumo --help`: scripts/make-reference.py reads it, and
// scripts/make-command-reference.py reads the command table.
int RunReference(const CommandLine& line, ConsoleSink&) {
    if (line.Has("--command-line")) {
        PrintCommandTable();
        return kExitOk;
    }
    return PrintReference(line.Text("--stubs"));
}

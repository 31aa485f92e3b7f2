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
#include "core/JsonWriter.h"
#include "graph/NodeRegistry.h"
#include "graph/Slot.h"
#include "graph/ValueNode.h"
#include "shaders/GlobalUniforms.h"
#include "tools/ExitStatus.h"
#include "tools/HeadlessEngine.h"

namespace {


// The names a document and a stub use for the value types.
const char* TypeName(ValueType type) { return TraitsOf(type).name; }

// The value type a value slot holds; kNone for a slot that holds nodes (a
// plain slot says yes to every type, a typed node slot to none).
ValueType SlotValueType(const Slot& slot) {
    if (slot.HasValueType(kNone)) return kNone;
    for (ValueType type : {kFloat, kVec2, kVec3, kVec4, kUint, kMatrix, kString, kTexture}) {
        if (slot.HasValueType(type)) return type;
    }
    return kNone;
}

// The default a value slot holds: a number, an array of components, a
// string, or null for the types documents give no default.
void WriteDefault(JsonWriter& json, Slot& slot, ValueType type) {
    const NodePtr& held = slot.GetHeldNode();
    const void* value = held ? held->GetValue() : nullptr;
    if (!value) {
        json.Null();
        return;
    }
    if (type == kString) {
        json.String(*static_cast<const std::string*>(value));
        return;
    }
    const int count = type == kMatrix ? 0 : FloatCount(type);
    const float* floats = static_cast<const float*>(value);
    if (count == 0) {
        json.Null();
    } else if (count == 1) {
        json.Float(floats[0]);
    } else {
        json.BeginArray();
        for (int i = 0; i < count; ++i) json.Float(floats[i]);
        json.EndArray();
    }
}

struct Probe {
    std::string name;
    NodePtr node;
};

const char* SeverityName(Severity severity) {
    return severity == Severity::kError ? "error" : severity == Severity::kWarning ? "warning" : "note";
}

int PrintReference(const std::string& stubFolder) {
    HeadlessEngine engine(stubFolder);
    if (!engine.HasContext() || engine.StubFolder().empty()) return kExitNoEngine;
    JsonWriter json(JsonWriter::Layout::kIndented);
    {
        const NodeRegistry& registry = NodeRegistry::Get();
        // One fresh node of every class, to ask each node slot what it accepts.
        std::vector<Probe> probes;
        for (const std::string& name : registry.DisplayNames()) probes.push_back({name, registry.FindByName(name)->Create()});

        json.BeginObject().Key("classes").BeginArray();
        for (const Probe& probeClass : probes) {
            const NodePtr node = registry.FindByName(probeClass.name)->Create();
            const ValueType output = node->GetValueType();
            json.BeginObject().Key("name").String(probeClass.name).Key("value");
            output == kNone ? json.Null() : json.String(TypeName(output));
            json.Key("slots").BeginArray();
            for (const auto& [slotName, slotPointer] : node->GetNamedSlots()) {
                Slot& slot = *slotPointer;
                json.BeginObject().Key("name").String(*slotName);
                const ValueType type = SlotValueType(slot);
                if (type != kNone) {
                    // A stub parameter's slot also takes a stub in place of a value.
                    bool stub = false;
                    for (const Probe& probe : probes) {
                        if (probe.name == "Stub") stub = slot.AcceptsNode(probe.node);
                    }
                    json.Key("kind").String("value").Key("type").String(TypeName(type)).Key("default");
                    WriteDefault(json, slot, type);
                    json.Key("stub").Bool(stub).EndObject();
                    continue;
                }
                std::vector<std::string> accepts;
                for (const Probe& probe : probes) {
                    if (slot.AcceptsNode(probe.node)) accepts.push_back(probe.name);
                }
                json.Key("kind").String("node").Key("multi").Bool(slot.IsMulti()).Key("accepts");
                if (accepts.size() == probes.size()) {
                    json.String("any");
                } else {
                    json.BeginArray();
                    for (const std::string& name : accepts) json.String(name);
                    json.EndArray();
                }
                json.EndObject();
            }
            json.EndArray().EndObject();
        }
        json.EndArray().Key("globals").BeginArray();
        for (const GlobalUniformInfo* row = GlobalUniformTable::Rows(); row->id >= 0; ++row) {
            json.BeginObject().Key("id").Int(row->id).Key("name").String(row->name);
            json.Key("type").String(TypeName(row->valueType)).EndObject();
        }
        json.EndArray().Key("codes").BeginArray();
        size_t count = 0;
        const DiagnosticCode* codes = DiagnosticCodes::Table(count);
        for (size_t i = 0; i < count; ++i) {
            const DiagnosticCode& row = codes[i];
            json.BeginObject().Key("code").String(row.code).Key("severity").String(SeverityName(row.severity));
            json.Key("meaning").String(row.meaning).Key("example").String(row.example).Key("fix").String(row.fix);
            json.EndObject();
        }
        json.EndArray().EndObject();
    }  // the nodes go before the engine
    std::printf("%s\n", json.Text().c_str());
    return kExitOk;
}

}  // namespace

// Not listed by `lumo --help`: scripts/make-reference.py reads it, and
// scripts/make-command-reference.py reads the command table.
int RunReference(const CommandLine& line, FindingConsole&) {
    if (line.Has("--command-line")) {
        PrintCommandTable();
        return kExitOk;
    }
    return PrintReference(line.Text("--stubs"));
}

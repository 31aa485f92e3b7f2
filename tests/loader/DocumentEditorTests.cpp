// The text-preserving edits of documents (loader/DocumentEditor.h): over
// every document of the project, each kind of edit changes the text only
// inside its node's entry, loads back (through the loader) with the edited
// value and nothing else changed, and undoes to the original bytes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/DiagnosticCodes.h"
#include "core/PartialFile.h"
#include "core/System.h"
#include "graph/Ghost.h"
#include "graph/ValueNode.h"
#include "loader/DocumentEditor.h"
#include "loader/JSONDeserializer.h"
#include "nodes/animation/FloatSplineNode.h"
#include "tests/support/FindingCapture.h"
#include "tests/support/LogCapture.h"

namespace {

namespace fs = std::filesystem;

std::string Number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// Joins the first FloatCount(N) floats at value with commas and no spaces, so a kVec2 holding {1,
// 2} becomes "1,2". The pointer must reach at least that many contiguous floats.
template <ValueType N>
std::string Floats(const void* value) {
    const float* v = static_cast<const float*>(value);
    std::string text;
    for (int i = 0; i < FloatCount(N); ++i) text += (i ? "," : "") + Number(v[i]);
    return text;
}

// What a loaded document says of each node, by id: "name", "position",
// "value", "slot NAME" (a value slot's default) and "keys COMPONENT".
using Snapshot = std::map<int, std::map<std::string, std::string>>;

// One load of a text. It holds the document (null when the loader refused the text), the report
// with its node places, the snapshot and the node of each id, and how many spline-order findings
// the load raised.
struct Loaded {
    std::shared_ptr<Document> document;
    LoadReport report;
    Snapshot snapshot;
    std::map<int, NodePtr> byId;
    int splineOrderFindings = 0;
};

// Returns the slot's default as text and sets type to its value type. Only the five ValueSlot
// kinds tried here count; for any other slot, type stays kNone and the text is empty, so callers
// test type rather than the text.
std::string DefaultText(Slot& slot, ValueType& type) {
    // Reset first, so that every return path leaves type defined.
    type = kNone;
    if (slot.HasValueType(kNone)) return {};
    // The comma operator stores the type, then yields the formatted default as the return value.
    if (auto* s = dynamic_cast<ValueSlot<kFloat>*>(&slot)) return type = kFloat, Number(s->DefaultValue());
    if (auto* s = dynamic_cast<ValueSlot<kVec2>*>(&slot)) return type = kVec2, Floats<kVec2>(&s->DefaultValue());
    if (auto* s = dynamic_cast<ValueSlot<kVec3>*>(&slot)) return type = kVec3, Floats<kVec3>(&s->DefaultValue());
    if (auto* s = dynamic_cast<ValueSlot<kVec4>*>(&slot)) return type = kVec4, Floats<kVec4>(&s->DefaultValue());
    if (auto* s = dynamic_cast<ValueSlot<kString>*>(&slot)) return type = kString, s->DefaultValue();
    return {};
}

// Loads with places kept, capturing findings and silencing logs only for the load itself. It then
// matches each reported place to a node reached upstream from the document and records that node's
// name, position, static value, slot defaults and spline keys.
Loaded Load(const std::string& text) {
    Loaded loaded;
    // Must be set before LoadDocument so that the report fills places; without places, byId and
    // snapshot stay empty and every comparison becomes vacuous.
    loaded.report.keepPlaces = true;
    {
        FindingCapture findings;
        LogCapture quiet;
        loaded.document = LoadDocument(text.c_str(), &loaded.report);
        // Read inside the block, while the capture still exists, because the count is lost when
        // the block ends.
        loaded.splineOrderFindings = findings.Count(DiagnosticCodes::kSplineOrder);
    }
    std::vector<NodePtr> nodes;
    // When the load failed, nodes stays empty, so no place matches and the snapshot is empty.
    if (loaded.document) loaded.document->CollectUpstream(nodes, true);
    // A place whose node is not among the collected nodes gets no entry in byId or snapshot.
    for (const NodePlace& place : loaded.report.places) {
        for (const NodePtr& node : nodes) {
            if (node.get() != place.node) continue;
            loaded.byId[place.id] = node;
            auto& fields = loaded.snapshot[place.id];
            fields["name"] = node->GetName();
            fields["position"] = Number(node->GetPosition().x) + "," + Number(node->GetPosition().y);
            const Node& exact = *node;
            // typeid of the dereferenced node gives its dynamic type. Exact equality, unlike
            // dynamic_cast, leaves out subclasses, so only plain StaticValueNode instances get a
            // "value" field.
            const std::type_info& type = typeid(exact);
            if (type == typeid(StaticValueNode<kFloat>)) fields["value"] = Floats<kFloat>(node->GetValue());
            if (type == typeid(StaticValueNode<kVec2>)) fields["value"] = Floats<kVec2>(node->GetValue());
            if (type == typeid(StaticValueNode<kVec3>)) fields["value"] = Floats<kVec3>(node->GetValue());
            if (type == typeid(StaticValueNode<kVec4>)) fields["value"] = Floats<kVec4>(node->GetValue());
            // Every slot that has a value type is recorded, whether or not its default is written
            // in the text, so an edit that disturbs any other default shows up in the snapshot.
            for (const auto& named : node->GetNamedSlots()) {
                ValueType slotType;
                const std::string slotDefault = DefaultText(*named.second, slotType);
                if (slotType != kNone) fields["slot " + *named.first] = slotDefault;
            }
            // This dynamic_cast also admits subclasses of FloatSplineNode, unlike the typeid
            // checks above.
            if (auto* spline = dynamic_cast<FloatSplineNode*>(node.get())) {
                for (int c = 0; c < FloatSplineNode::kComponentCount; ++c) {
                    std::string keys;
                    // Each key becomes time:value:flags, followed by a space, with "a", "b" and
                    // "l" for the set flags; a key at 0 with value 1 and only autotangent set
                    // reads "0:1:a ". A component with no keys records an empty string.
                    for (const SplineKey& key : spline->components[c].keys)
                        keys += Number(key.time) + ":" + Number(key.value) + ":" + (key.autotangent ? "a" : "") +
                                (key.breakpoint ? "b" : "") + (key.linear ? "l" : "") + " ";
                    fields["keys " + std::to_string(c)] = keys;
                }
            }
        }
    }
    return loaded;
}

// Where each node's entry starts in the text, by id.
std::map<int, size_t> EntryStarts(const std::string& text, const LoadReport& report) {
    std::vector<size_t> lineStarts = {0};
    // Each newline starts the next line at the byte after it; the column is then added as a byte
    // count.
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') lineStarts.push_back(i + 1);
    std::map<int, size_t> starts;
    for (const NodePlace& place : report.places)
        starts[place.id] = lineStarts[static_cast<size_t>(place.line - 1)] + static_cast<size_t>(place.column - 1);
    return starts;
}

// One edit to try. kind labels it and is counted for the coverage check, apply runs it on the
// editor, and field with expected name the only snapshot entry it is allowed to change.
struct EditCase {
    std::string kind;
    int id;
    std::function<EditOutcome(DocumentEditor&)> apply;
    std::string field;     // of the snapshot that changes
    std::string expected;  // its value after the edit
};

// Builds the expected keys text by copying the loaded component's keys, applying change and
// formatting them exactly as Load does. Any difference in format would make every key comparison
// fail.
std::string KeysAfter(const FloatSplineNode& spline, int component,
                      const std::function<void(std::vector<SplineKey>&)>& change) {
    std::vector<SplineKey> keys = spline.components[component].keys;
    change(keys);
    std::string text;
    for (const SplineKey& key : keys)
        text += Number(key.time) + ":" + Number(key.value) + ":" + (key.autotangent ? "a" : "") +
                (key.breakpoint ? "b" : "") + (key.linear ? "l" : "") + " ";
    return text;
}

// The edits to try on a document: of each kind, on the first nodes that
// allow it (a member written and a member absent where the document has
// both).
std::vector<EditCase> CasesFor(const Loaded& loaded) {
    std::vector<EditCase> cases;
    int floatDefaults = 0;
    bool vectorDefault = false, floatValue = false,
         vectorValue = false, renamed = false, unnamed = false, moved = false, spline = false;
    // std::map iterates in ascending key order, so "first" here always means the lowest id.
    for (const auto& entry : loaded.byId) {
        // Named (not bound): the cases' lambdas capture them.
        const int id = entry.first;
        const NodePtr& node = entry.second;
        const auto& fields = loaded.snapshot.at(id);
        // Ghost nodes get no default edits; they can still receive the value, name, position and
        // spline cases below.
        if (!node->IsGhost()) {
            std::vector<std::string> floats;
            for (const auto& named : node->GetNamedSlots()) {
                const std::string slot = *named.first;
                ValueType type;
                // Only the type is needed here; the returned text is discarded.
                DefaultText(*named.second, type);
                if (type == kFloat) {
                    floats.push_back(slot);
                } else if ((type == kVec3 || type == kVec4 || type == kVec2) && !vectorDefault) {
                    vectorDefault = true;
                    const double v[4] = {1.5, -2.25, 1e-3, 0.5};
                    const int count = FloatCount(type);
                    std::string expected;
                    // Each double is rounded to float before formatting, matching what the loader
                    // stores, so 1e-3 is compared in its float form.
                    for (int i = 0; i < count; ++i) expected += (i ? "," : "") + Number(static_cast<float>(v[i]));
                    cases.push_back({"vector default", id,
                                     [=](DocumentEditor& e) {
                                         return e.SetDefault(id, slot, DocumentValue::Vector(v, count));
                                     },
                                     "slot " + slot, expected});
                } else if (type == kString) {
                    cases.push_back({"string default", id,
                                     [=](DocumentEditor& e) {
                                         // The text holds quotes and a tab, so the editor must
                                         // escape them in JSON and the loader must read them back
                                         // unchanged.
                                         return e.SetDefault(id, slot, DocumentValue::String("a \"quoted\"\ttext"));
                                     },
                                     "slot " + slot, "a \"quoted\"\ttext"});
                }
            }
            // The first and the last float slot of the first nodes that have
            // some: written in most documents, and often absent.
            if (!floats.empty() && floatDefaults < 2) {
                ++floatDefaults;
                // When a node has a single float slot, front and back are the same slot, giving
                // two identical cases; each is undone before the next, so both still apply.
                for (const std::string& slot : {floats.front(), floats.back()}) {
                    // The value depends on id so that different nodes get different values; id 3
                    // gives 3.375, which is exact in float and formats as "3.375".
                    const float v = 0.375f + static_cast<float>(id);
                    cases.push_back({"float default", id,
                                     [=](DocumentEditor& e) { return e.SetDefault(id, slot, DocumentValue::Number(v)); },
                                     "slot " + slot, Number(v)});
                }
            }
        }
        // Only static value nodes have "value", and a value without a comma has one component, so
        // this picks the first kFloat static node.
        if (fields.count("value") && fields.at("value").find(',') == std::string::npos && !floatValue) {
            floatValue = true;
            cases.push_back({"float value", id,
                             [=](DocumentEditor& e) { return e.SetValue(id, DocumentValue::Number(-7.125)); },
                             "value", "-7.125"});
        } else if (fields.count("value") && !vectorValue) {
            vectorValue = true;
            // The component count is the number of commas plus one; "1,2,3" gives 3 and an
            // expected "3,0.25,-1".
            const int count = static_cast<int>(std::count(fields.at("value").begin(), fields.at("value").end(), ',')) + 1;
            const double v[4] = {3, 0.25, -1, 8};
            std::string expected;
            for (int i = 0; i < count; ++i) expected += (i ? "," : "") + Number(static_cast<float>(v[i]));
            cases.push_back({"vector value", id,
                             [=](DocumentEditor& e) { return e.SetValue(id, DocumentValue::Vector(v, count)); },
                             "value", expected});
        }
        // An existing name is replaced with text holding a quote, a backslash and a non-ASCII
        // letter, which tests escaping. The first unnamed node instead tests insertion of an
        // absent name member.
        if (!fields.at("name").empty() && !renamed) {
            renamed = true;
            cases.push_back({"name", id,
                             [=](DocumentEditor& e) { return e.SetName(id, "the \"new\" name \\ é"); }, "name",
                             "the \"new\" name \\ é"});
        } else if (fields.at("name").empty() && !unnamed) {
            unnamed = true;
            cases.push_back({"new name", id, [=](DocumentEditor& e) { return e.SetName(id, "named"); }, "name",
                             "named"});
        }
        // Only the lowest-id node gets the position case. The expected text reflects values
        // rounded down: 120.75 becomes 120 and -40.5 becomes -41.
        if (!moved) {
            moved = true;
            // Positions are kept rounded down.
            cases.push_back({"position", id, [=](DocumentEditor& e) { return e.SetPosition(id, 120.75, -40.5); },
                             "position", "120,-41"});
        }
        auto* curve = dynamic_cast<FloatSplineNode*>(node.get());
        const Node& exact = *node;
        // Only the first node, by id, whose dynamic type is exactly FloatSplineNode gets the
        // spline cases.
        if (curve && !spline && typeid(exact) == typeid(FloatSplineNode)) {
            spline = true;
            const auto& base = curve->components[0].keys;
            // end is the time of the last key in loaded order; with no keys, the added key lands
            // at 4.5.
            const float end = base.empty() ? 0.0f : base.back().time;
            cases.push_back({"add key at the end", id,
                             [=](DocumentEditor& e) { return e.AddKey(id, 0, {end + 4.5, 0.75}); }, "keys 0",
                             KeysAfter(*curve, 0, [&](std::vector<SplineKey>& k) {
                                 SplineKey key;
                                 key.time = end + 4.5f;
                                 key.value = 0.75f;
                                 key.linear = !k.empty() && k.back().linear;
                                 k.push_back(key);
                             })});
            // Expected at the front with default SplineKey flags; unlike the add at the end,
            // nothing is inherited from a neighbour.
            cases.push_back({"add key first", id,
                             [=](DocumentEditor& e) { return e.AddKey(id, 0, {-3, 2}); }, "keys 0",
                             KeysAfter(*curve, 0, [&](std::vector<SplineKey>& k) {
                                 SplineKey key;
                                 key.time = -3;
                                 key.value = 2;
                                 k.insert(k.begin(), key);
                             })});
            // A key absent component: "noise" gets its first key.
            for (int c = 1; c < FloatSplineNode::kComponentCount; ++c) {
                if (!curve->components[c].keys.empty()) continue;
                cases.push_back({"key of a new component", id,
                                 [=](DocumentEditor& e) { return e.AddKey(id, c, {2, 0.5}); },
                                 "keys " + std::to_string(c), "2:0.5:a "});
                break;
            }
            // The remaining cases address key 0, so they need at least one key.
            if (!base.empty()) {
                // Component 0, key 0 moves to end + 1, past the last key, so the expected list
                // drops it from the front and appends it with its flags kept.
                cases.push_back({"move first key after the last", id,
                                 [=](DocumentEditor& e) { return e.MoveKey(id, 0, 0, {end + 1, -1.5}); }, "keys 0",
                                 KeysAfter(*curve, 0, [&](std::vector<SplineKey>& k) {
                                     SplineKey key = k.front();
                                     key.time = end + 1;
                                     key.value = -1.5f;
                                     k.erase(k.begin());
                                     k.push_back(key);
                                 })});
                cases.push_back({"delete first key", id, [=](DocumentEditor& e) { return e.DeleteKey(id, 0, 0); },
                                 "keys 0",
                                 KeysAfter(*curve, 0, [&](std::vector<SplineKey>& k) { k.erase(k.begin()); })});
                cases.push_back({"toggle linear", id,
                                 [=](DocumentEditor& e) {
                                     // [=] copies the vector that base refers to, so the flag is
                                     // set to the opposite of the first key's loaded value.
                                     return e.SetKeyFlag(id, 0, 0, "linear", !base.front().linear);
                                 },
                                 "keys 0", KeysAfter(*curve, 0, [&](std::vector<SplineKey>& k) {
                                     k.front().linear = !k.front().linear;
                                 })});
            }
        }
    }
    return cases;
}

// Every document of the project: the sample production, the tutorial, the
// loader's fuzz seeds and the tests' productions, made by their scripts.
std::vector<fs::path> ProjectDocuments() {
    std::vector<fs::path> documents;
    for (const char* folder : {"demo", "docs/tutorial", "tests/fuzz/corpus/loader"})
        for (const auto& entry : fs::directory_iterator(fs::path(LUMO_SOURCE_DIR) / folder))
            if (entry.path().extension() == ".lumo") documents.push_back(entry.path());
    const fs::path made = fs::path(LUMO_TEST_OUTPUT_DIR) / "document-editor";
    const char* scripts[] = {"tests/app/production/make_production.py", "tests/cli/make-play-production.py",
                             "tests/support/make_flash_production.py", "tests/support/make-cost-production.py",
                             "tests/cli/make-carry-production.py"};
    for (const char* script : scripts) {
        const fs::path folder = made / fs::path(script).stem();
        // Emptied before each run, so files left by an earlier run are never collected.
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Paths are single-quoted for the shell and stdout is discarded. A failing script only
        // fails an EXPECT; whatever files it wrote are still collected.
        const std::string command = "python3 '" + (fs::path(LUMO_SOURCE_DIR) / script).string() + "' '" +
                                    folder.string() + "' > /dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".lumo") documents.push_back(entry.path());
    }
    std::sort(documents.begin(), documents.end());
    return documents;
}

// For each document and case: apply the edit, check that the changed bytes lie inside the node's
// entry, reload and compare the whole snapshot, then check undo and redo. The editor returns to
// the original text before the next case.
TEST(DocumentEditor, EveryKindOfEditOnEveryDocumentChangesOnlyItsMemberAndUndoes) {
    std::map<std::string, int> kindsTried;
    int documentsEdited = 0;
    for (const fs::path& path : ProjectDocuments()) {
        SCOPED_TRACE(path.string());
        // An empty optional means the file could not be read.
        const std::optional<std::string> original = System::ReadFile(path.string());
        ASSERT_TRUE(original);
        const Loaded before = Load(*original);
        DocumentEditor editor(*original);
        if (!before.document) {
            // A file that is no document (the fuzz seeds of broken text) is
            // never edited.
            EXPECT_FALSE(editor.SetName(1, "x").applied);
            EXPECT_EQ(editor.Text(), *original);
            continue;
        }
        // The loader accepted this text, so the editor must have parsed it without a problem.
        ASSERT_EQ(editor.Problem(), "");
        ++documentsEdited;
        const std::map<int, size_t> starts = EntryStarts(*original, before.report);
        for (const EditCase& edit : CasesFor(before)) {
            SCOPED_TRACE(edit.kind + " of node " + std::to_string(edit.id));
            ++kindsTried[edit.kind];
            const EditOutcome outcome = edit.apply(editor);
            ASSERT_TRUE(outcome.applied) << outcome.reason;
            const std::string edited = editor.Text();

            // Only the node's entry changed.
            size_t prefix = 0;
            // prefix is the length of the common start; suffix is the common end, excluding the
            // prefix. For "abcXd" against "abcYZd", prefix is 3 and suffix is 1, so the change
            // spans [3, 4) of the original.
            while (prefix < original->size() && prefix < edited.size() && (*original)[prefix] == edited[prefix])
                ++prefix;
            size_t suffix = 0;
            // Subtracting prefix keeps suffix from overlapping the prefix when one text is the
            // other with an insertion.
            while (suffix < original->size() - prefix && suffix < edited.size() - prefix &&
                   (*original)[original->size() - 1 - suffix] == edited[edited.size() - 1 - suffix])
                ++suffix;
            // The entry ends where the next entry by offset starts, or at the end of the text.
            // This bound includes any separator before the next entry.
            size_t entryEnd = original->size();
            for (const auto& [id, start] : starts)
                if (start > starts.at(edit.id)) entryEnd = std::min(entryEnd, start);
            EXPECT_GE(prefix, starts.at(edit.id));
            EXPECT_LE(original->size() - suffix, entryEnd);

            // It loads with the edited value, and nothing else changed.
            const Loaded after = Load(edited);
            ASSERT_TRUE(after.document);
            // Comparing whole maps catches changes to any other field or node, and nodes appearing
            // or vanishing.
            Snapshot expected = before.snapshot;
            expected[edit.id][edit.field] = edit.expected;
            EXPECT_EQ(after.snapshot.at(edit.id).at(edit.field), edit.expected);
            EXPECT_EQ(after.snapshot, expected);
            // Edited spline keys must be written in time order, or the loader would raise the
            // finding again.
            EXPECT_EQ(after.splineOrderFindings, 0);

            // Undo gives the original bytes; redo the edited ones.
            ASSERT_TRUE(editor.Undo());
            ASSERT_EQ(editor.Text(), *original);
            ASSERT_TRUE(editor.Redo());
            ASSERT_EQ(editor.Text(), edited);
            ASSERT_TRUE(editor.Undo());
        }
        EXPECT_FALSE(editor.CanUndo());
    }
    // Requiring twelve documents and every listed kind keeps the test from passing with nothing
    // tried. String default and new name are not required.
    EXPECT_GE(documentsEdited, 12);
    for (const char* kind : {"float default", "vector default", "float value", "vector value", "name", "position",
                             "add key at the end", "add key first", "key of a new component",
                             "move first key after the last", "delete first key", "toggle linear"})
        EXPECT_GT(kindsTried[kind], 0) << kind;
}

// Inserted members take the layout of their neighbours.
TEST(DocumentEditor, InsertsAbsentMembersInTheStyleOfTheirNeighbours) {
    // Each case checks that its expected fragment appears somewhere in the edited text, and that
    // undo restores the input exactly.
    struct Case {
        const char* name;
        std::string text;
        std::function<EditOutcome(DocumentEditor&)> apply;
        std::string expected;
    };
    // Every entry sits on one line; node 4 has no slots member and a single linear key.
    const std::string oneLine = R"({"nodes": [
  {"node": "Document", "id": 1, "slots": {"graphs": {"connect": [2]}}},
  {"node": "MAdd", "id": 3, "slots": {"A": {"default": 1.0}}},
  {"node": "Float Spline", "id": 4, "base": [{"time": 0, "value": 1.0, "autotangent": true, "breakpoint": false, "linear": true}]}
]}
)";
    // One member per line, each level indented by one more space.
    const std::string indented = "{\n \"nodes\": [\n  {\n   \"node\": \"MAdd\",\n   \"id\": 3,\n   \"slots\": {\n"
                                 "    \"A\": {\n     \"default\": 1.0\n    }\n   }\n  }\n ]\n}\n";
    // Inserted slots follow their neighbour after ", ", name and position go right after the id,
    // and a new key after a linear key is linear too. Defaults are written as 2.0 and positions as
    // integers.
    const std::vector<Case> cases = {
        {"slot default beside another", oneLine,
         [](DocumentEditor& e) { return e.SetDefault(3, "B", DocumentValue::Number(2)); },
         R"({"node": "MAdd", "id": 3, "slots": {"A": {"default": 1.0}, "B": {"default": 2.0}}},)"},
        {"default replaced", oneLine,
         [](DocumentEditor& e) { return e.SetDefault(3, "A", DocumentValue::Number(0.1)); },
         R"({"node": "MAdd", "id": 3, "slots": {"A": {"default": 0.1}}},)"},
        {"name after the id", oneLine, [](DocumentEditor& e) { return e.SetName(3, "sum"); },
         R"({"node": "MAdd", "id": 3, "name": "sum", "slots": {"A": {"default": 1.0}}},)"},
        {"position after the id", oneLine, [](DocumentEditor& e) { return e.SetPosition(3, 10, -20); },
         R"({"node": "MAdd", "id": 3, "position": {"x": 10, "y": -20}, "slots": {"A": {"default": 1.0}}},)"},
        {"slots of a node without", oneLine,
         [](DocumentEditor& e) { return e.SetDefault(4, "Noise enabled", DocumentValue::Number(1)); },
         R"("linear": true}], "slots": {"Noise enabled": {"default": 1.0}}}
]})"},
        {"key after a linear key", oneLine, [](DocumentEditor& e) { return e.AddKey(4, 0, {8, 2}); },
         R"("base": [{"time": 0, "value": 1.0, "autotangent": true, "breakpoint": false, "linear": true}, )"
         R"({"time": 8, "value": 2.0, "autotangent": true, "breakpoint": false, "linear": true}]})"},
        {"indented slot", indented,
         [](DocumentEditor& e) { return e.SetDefault(3, "C", DocumentValue::Number(0.5)); },
         "    \"A\": {\n     \"default\": 1.0\n    },\n    \"C\": {\n     \"default\": 0.5\n    }\n   }\n"},
        {"indented position", indented, [](DocumentEditor& e) { return e.SetPosition(3, 1, 2); },
         "   \"id\": 3,\n   \"position\": {\n    \"x\": 1,\n    \"y\": 2\n   },\n   \"slots\": {\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentEditor editor(c.text);
        const EditOutcome outcome = c.apply(editor);
        ASSERT_TRUE(outcome.applied) << outcome.reason;
        EXPECT_NE(editor.Text().find(c.expected), std::string::npos) << editor.Text();
        // The return value is not checked here; the equality below shows whether undo worked.
        editor.Undo();
        EXPECT_EQ(editor.Text(), c.text);
    }
}

// Keys are stored at times 8, 0 and 4, so the loader raises one order finding. Key indexes follow
// time order 0, 4, 8, so index 1 is the key at 4. Moved to 5, it keeps index 1 in the sorted
// result.
TEST(DocumentEditor, KeysOfAComponentAreWrittenInTimeOrder) {
    // Written out of order with hand tangents: the loader warns, and an edit
    // of the component writes its keys sorted, as the spline plays them.
    const std::string text = R"({"nodes": [{"node": "Document", "id": 1, "slots": {"graphs": {"connect": [2]}}},
 {"node": "Graph", "id": 2, "slots": {"nodes": {"connect": [3]}}},
 {"node": "Float Spline", "id": 3, "base": [
  {"time": 8, "value": 3, "autotangent": false, "breakpoint": false, "linear": false},
  {"time": 0, "value": 1, "autotangent": false, "breakpoint": false, "linear": false},
  {"time": 4, "value": 2, "autotangent": false, "breakpoint": false, "linear": false}]}]}
)";
    EXPECT_EQ(Load(text).splineOrderFindings, 1);
    DocumentEditor editor(text);
    // Index 1 in time order is the key at 4.
    const EditOutcome outcome = editor.MoveKey(3, 0, 1, {5, 2.5});
    ASSERT_TRUE(outcome.applied) << outcome.reason;
    EXPECT_EQ(outcome.index, 1);
    EXPECT_NE(editor.Text().find(R"(  {"time": 0, "value": 1, "autotangent": false, "breakpoint": false, "linear": false},
  {"time": 5, "value": 2.5, "autotangent": false, "breakpoint": false, "linear": false},
  {"time": 8, "value": 3, "autotangent": false, "breakpoint": false, "linear": false}])"),
              std::string::npos)
        << editor.Text();
    const Loaded loaded = Load(editor.Text());
    EXPECT_EQ(loaded.splineOrderFindings, 0);
    EXPECT_EQ(loaded.snapshot.at(3).at("keys 0"), "0:1: 5:2.5: 8:3: ");
    // A key moved to the time of another goes after it, as the spline adds it.
    EXPECT_EQ(editor.MoveKey(3, 0, 0, {8, 7}).index, 2);
    EXPECT_EQ(editor.AddKey(3, 0, {5, 0}).index, 1);
    EXPECT_EQ(Load(editor.Text()).snapshot.at(3).at("keys 0"), "5:2.5: 5:0:a 8:3: 8:7: ");
    // Undo returns false once the history is empty; all three edits are undone.
    while (editor.Undo()) {}
    EXPECT_EQ(editor.Text(), text);
}

TEST(DocumentEditor, RefusesWhatItCannotWriteAndLeavesTheTextAlone) {
    // Id 5 is used twice, and node 6's base holds the number 3 after its key object; these texts
    // drive the refusals below.
    const std::string text = R"({"nodes": [{"node": "Float", "id": 3, "value": 1},
 {"node": "Float", "id": 5, "value": 1}, {"node": "Float", "id": 5, "value": 2},
 {"node": "Float Spline", "id": 6, "base": [{"time": 0, "value": 1, "autotangent": true, "breakpoint": false, "linear": false}, 3]}]})";
    struct Case {
        const char* name;
        std::string text;
        std::function<EditOutcome(DocumentEditor&)> apply;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"not JSON", "{\"nodes\": [", [](DocumentEditor& e) { return e.SetName(3, "x"); }, "not valid JSON"},
        {"no nodes", "{\"nodes\": 3}", [](DocumentEditor& e) { return e.SetName(3, "x"); }, "no \"nodes\" array"},
        {"no such node", text, [](DocumentEditor& e) { return e.SetName(4, "x"); }, "no node has id 4"},
        {"repeated id", text, [](DocumentEditor& e) { return e.SetName(5, "x"); }, "more than one node has id 5"},
        {"not finite", text, [](DocumentEditor& e) { return e.SetValue(3, DocumentValue::Number(NAN)); },
         "not a finite number"},
        {"infinite position", text, [](DocumentEditor& e) { return e.SetPosition(3, INFINITY, 0); }, "finite"},
        {"keys of no spline", text, [](DocumentEditor& e) { return e.AddKey(3, 0, {0, 1}); },
         "not a Float Spline"},
        {"no such component", text, [](DocumentEditor& e) { return e.AddKey(6, 5, {0, 1}); }, "component 5"},
        {"a key that is no object", text, [](DocumentEditor& e) { return e.AddKey(6, 0, {0, 1}); }, "fix it first"},
        {"no such key", text, [](DocumentEditor& e) { return e.DeleteKey(6, 1, 0); }, "has no key 0"},
        {"no such flag", text, [](DocumentEditor& e) { return e.SetKeyFlag(6, 0, 0, "smooth", true); },
         "no key flag"},
    };
    // Each refusal must carry a reason containing the given words, leave the text untouched and
    // record no undo step.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentEditor editor(c.text);
        const EditOutcome outcome = c.apply(editor);
        EXPECT_FALSE(outcome.applied);
        EXPECT_NE(outcome.reason.find(c.reason), std::string::npos) << outcome.reason;
        EXPECT_EQ(editor.Text(), c.text);
        EXPECT_FALSE(editor.CanUndo());
    }
}

TEST(DocumentEditor, UndoAndRedoWalkTheWholeHistory) {
    const std::string text = R"({"nodes": [{"node": "Float", "id": 3, "value": 1}, {"node": "Vec2", "id": 4, "value": {"x": 1, "y": 2}}]})";
    DocumentEditor editor(text);
    const double xy[2] = {5, 6};
    // states[k] is the text after k edits, with states[0] the original.
    std::vector<std::string> states = {text};
    for (auto step : std::vector<std::function<EditOutcome()>>{
             [&] { return editor.SetValue(3, DocumentValue::Number(2)); },
             [&] { return editor.SetValue(4, DocumentValue::Vector(xy, 2)); },
             [&] { return editor.SetName(4, "pair"); },
             [&] { return editor.SetValue(3, DocumentValue::Number(3)); },
         }) {
        ASSERT_TRUE(step().applied);
        states.push_back(editor.Text());
    }
    EXPECT_NE(states.back().find(R"("value": {"x": 5, "y": 6})"), std::string::npos);
    // An edit that writes what is there already leaves no step to undo.
    EXPECT_TRUE(editor.SetValue(3, DocumentValue::Number(3)).applied);
    // Writing 3 over 3 still applies but records nothing, so the depth stays at four.
    EXPECT_EQ(editor.UndoDepth(), 4u);
    // Walks the history back from states[4] to states[0].
    for (size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_TRUE(editor.Undo());
        EXPECT_EQ(editor.Text(), states[i - 1]);
    }
    EXPECT_FALSE(editor.Undo());
    // Two redos from the original text reach states[2].
    ASSERT_TRUE(editor.Redo());
    ASSERT_TRUE(editor.Redo());
    EXPECT_EQ(editor.Text(), states[2]);
    // A new edit drops what was undone.
    ASSERT_TRUE(editor.SetName(3, "one").applied);
    EXPECT_FALSE(editor.CanRedo());
}

// Replaces an existing file and checks that its 0600 mode survives and the partial file is gone.
// It then makes the folder read-only to check that a failed write leaves the old bytes.
TEST(DocumentEditor, WrittenAtomicallyKeepingTheFilesPermissions) {
    const fs::path folder = fs::path(LUMO_TEST_OUTPUT_DIR) / "document-editor-write";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string path = (folder / "demo.lumo").string();
    std::string error;
    ASSERT_TRUE(System::WriteFileAtomically(path, "old", error)) << error;
    // The mode is set between the two writes, so the second write shows whether replacement keeps
    // it.
    chmod(path.c_str(), 0600);
    ASSERT_TRUE(System::WriteFileAtomically(path, "new text", error)) << error;
    EXPECT_EQ(System::ReadFile(path).value_or(""), "new text");
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // PartialPath names the temporary sibling, which must not remain after a successful write.
    EXPECT_FALSE(fs::exists(System::PartialPath(path)));
    // A folder that cannot be written: the file keeps its bytes.
    chmod(folder.c_str(), 0500);
    // Skipped when the process can still write, for example when running as root, where permission
    // bits do not stop it.
    if (access(folder.c_str(), W_OK) != 0) {
        EXPECT_FALSE(System::WriteFileAtomically(path, "lost", error));
        // The error mentions the partial file's name, and the target keeps the text from before.
        EXPECT_NE(error.find("demo.lumo.partial"), std::string::npos) << error;
        EXPECT_EQ(System::ReadFile(path).value_or(""), "new text");
    }
    // Restores write permission so that the next run's remove_all can clear the folder.
    chmod(folder.c_str(), 0700);
}

}  // namespace

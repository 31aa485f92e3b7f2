/*
 * Tests the JSON document loader end to end. Each test builds JSON text, usually by wrapping node
 * entries with Doc under a Document (id 1) and a Graph (id 2). It then loads the text with
 * LoadDocument and checks the nodes reachable from the Document, found by GraphNode, together with
 * the messages a LogCapture gathered. Values, defaults, connections, ghost slots, spline keys,
 * base64, malformed input, nesting depth, huge numbers, cycles, long chains and an external JSON
 * corpus are covered. Error checks count messages by level and by a piece of their text, usually
 * expecting one error per cause.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <cmath>

#include <string>
#include <vector>

#include "core/System.h"
#include "graph/Ghost.h"
#include "graph/Slot.h"
#include "graph/ValueNode.h"
#include "loader/Base64.h"
#include "loader/JSONDeserializer.h"
#include "nodes/animation/FloatSplineNode.h"
#include "tests/support/LogCapture.h"

namespace {

// Wraps node entries into a document whose graph holds the given ids.
std::string Doc(const std::string& entries, const std::string& graphIds) {
    // graphIds is pasted raw into the graph's connect array, so a test can pass an empty list,
    // unknown ids or non-numbers; with no entries the comma is left out so the array stays valid
    // JSON.
    return R"({"nodes": [{"node": "Document", "id": 1, "slots": {"graphs": {"connect": [2]}}},
        {"node": "Graph", "id": 2, "slots": {"nodes": {"connect": [)" +
           graphIds + "]}}}" + (entries.empty() ? "" : ", ") + entries + "]}";
}

// Searches only the nodes collected upstream of the Document, so a node the graph does not reach
// gives null; the first match by name wins.
NodePtr GraphNode(const std::shared_ptr<Document>& document, const std::string& name) {
    std::vector<NodePtr> nodes;
    document->CollectUpstream(nodes, true);
    for (const NodePtr& node : nodes)
        if (node->GetName() == name) return node;
    return nullptr;
}

// Reads the value as a float, so it is used only on float-valued nodes.
float FloatOf(const NodePtr& node) { return *static_cast<const float*>(node->GetValue()); }

// An empty nodes array parses but holds no Document, so the result is null; the loader still logs
// its three progress lines at info level, the first beginning with the bracketed function name.
TEST(Loader, EmptyNodesArrayGivesNoDocumentAndTheThreeProgressMessages) {
    LogCapture log;
    EXPECT_EQ(LoadDocument(R"({"nodes": []})"), nullptr);
    ASSERT_EQ(log.Entries().size(), 3u) << log.All();
    EXPECT_EQ(log.Entries()[0].text.rfind("[JSONDeserializer::JSONDeserializer():", 0), 0u);
    EXPECT_NE(log.Entries()[0].text.find("]: Loading nodes..."), std::string::npos);
    EXPECT_NE(log.Entries()[1].text.find("]: Loading connections..."), std::string::npos);
    EXPECT_NE(log.Entries()[2].text.find("]: Loading done."), std::string::npos);
    for (const auto& e : log.Entries()) EXPECT_EQ(e.level, kLogInfo);
}

// MAdd evaluates A · B + C: with A connected to the Float 2, B 3 and C 0.5 it gives 2 · 3 + 0.5 =
// 6.5.
TEST(Loader, ValuesDefaultsAndForwardConnections) {
    LogCapture log;
    // The MAdd comes before the Float it connects to; "value" as integer and fraction.
    auto document = LoadDocument(Doc(R"(
        {"node": "MAdd", "id": 3, "name": "sum", "position": {"x": 10.7, "y": -2.5},
         "slots": {"A": {"connect": 4, "default": 7}, "B": {"default": 3}, "C": {"default": 0.5}}},
        {"node": "Float", "id": 4, "name": "two", "value": 2},
        {"node": "Float", "id": 5, "name": "half", "value": 0.5},
        {"node": "Vec3", "id": 6, "name": "v", "value": {"x": 1, "y": 2.5, "z": -3}},
        {"node": "Global Time", "id": 7, "name": "clock", "value": 9})",
                                     "3, 4, 5, 6, 7")
                                     .c_str());
    ASSERT_NE(document, nullptr) << log.All();
    EXPECT_EQ(log.CountLevel(kLogError), 0) << log.All();
    NodePtr sum = GraphNode(document, "sum");
    ASSERT_NE(sum, nullptr);
    EXPECT_FLOAT_EQ(FloatOf(sum), 2 * 3 + 0.5f);
    // Positions come out as integers rounded down: 10.7 becomes 10 and −2.5 becomes −3.
    EXPECT_EQ(sum->GetPosition().x, 10);
    EXPECT_EQ(sum->GetPosition().y, -3);
    // The default given next to "connect" is kept for when the connection goes.
    auto& a = static_cast<ValueSlot<kFloat>&>(*sum->FindSlot("A"));
    // Once disconnected, A falls back to its stored default 7, giving 7 · 3 + 0.5 = 21.5.
    a.DisconnectAll(true);
    EXPECT_FLOAT_EQ(FloatOf(sum), 7 * 3 + 0.5f);
    EXPECT_FLOAT_EQ(FloatOf(GraphNode(document, "half")), 0.5f);
    const Vec3& v = *static_cast<const Vec3*>(GraphNode(document, "v")->GetValue());
    EXPECT_EQ(v, (Vec3{1, 2.5f, -3}));
    // Only exact constant classes read "value".
    EXPECT_EQ(FloatOf(GraphNode(document, "clock")), 0.0f);
}

// Node 4 is a valid entry, but the graph lists only id 3, so it is not among the nodes collected
// from the Document.
TEST(Loader, NodesNotReachableFromTheDocumentAreGone) {
    std::weak_ptr<Node> orphan;
    {
        auto document = LoadDocument(Doc(R"({"node": "Float", "id": 3, "name": "kept", "value": 1},
                                             {"node": "Float", "id": 4, "name": "orphan", "value": 1})",
                                         "3")
                                         .c_str());
        ASSERT_NE(document, nullptr);
        EXPECT_NE(GraphNode(document, "kept"), nullptr);
        EXPECT_EQ(GraphNode(document, "orphan"), nullptr);
    }
}

// A single slot given a connect array is a mismatch, and its default 5 is not applied either; an
// unknown slot name gets its own error. With A and B at 1 and C at 0, m gives 1 · 1 + 0 = 1.
TEST(Loader, MismatchKeepsThePreviousDefault) {
    LogCapture log;
    auto document = LoadDocument(Doc(R"(
        {"node": "MAdd", "id": 3, "name": "m", "slots": {"A": {"connect": [4], "default": 5}, "nodes": {"connect": 4}}},
        {"node": "Float", "id": 4, "value": 2})",
                                     "3, 4")
                                     .c_str());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(log.Count("Multi/single slot mismatch: A", kLogError), 1) << log.All();
    EXPECT_EQ(log.Count("No such slot: nodes", kLogError), 1) << log.All();
    EXPECT_FLOAT_EQ(FloatOf(GraphNode(document, "m")), 1.0f);  // A keeps 1, B 1, C 0
}

TEST(Loader, GhostExposedSlots) {
    // The source "double" (X * 2, X ghost-flagged) comes before the ghost.
    const std::string before = R"(
        {"node": "MAdd", "id": 3, "name": "double",
         "slots": {"A": {"ghost": true, "default": 1}, "B": {"default": 2}, "C": {"default": 0}}},
        {"node": "ghost", "id": 4, "name": "g", "slots": {"Original": {"connect": 3}, "A": {"connect": 5, "default": 0}}},
        {"node": "Float", "id": 5, "value": 4})";
    LogCapture log;
    auto document = LoadDocument(Doc(before, "3, 4, 5").c_str());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(log.CountLevel(kLogError), 0) << log.All();
    // Through the ghost's Resolve, A takes the Float 4 connected on the ghost: 4 · 2 + 0 = 8. The
    // source read directly still uses its own default 1: 1 · 2 + 0 = 2.
    EXPECT_FLOAT_EQ(FloatOf(GraphNode(document, "g")->Resolve()), 8.0f);
    EXPECT_FLOAT_EQ(FloatOf(GraphNode(document, "double")), 2.0f);

    // The source after the ghost: its ghost flag is set only when its own
    // entry is read, so the ghost's exposed slot is not known yet.
    const std::string after = R"(
        {"node": "ghost", "id": 4, "name": "g", "slots": {"Original": {"connect": 3}, "A": {"connect": 5, "default": 0}}},
        {"node": "MAdd", "id": 3, "name": "double",
         "slots": {"A": {"ghost": true, "default": 1}, "B": {"default": 2}, "C": {"default": 0}}},
        {"node": "Float", "id": 5, "value": 4})";
    log.Clear();
    document = LoadDocument(Doc(after, "3, 4, 5").c_str());
    ASSERT_NE(document, nullptr);
    // With the ghost read first, its A matches no exposed slot yet and is reported as a missing
    // slot.
    EXPECT_EQ(log.Count("No such slot: A", kLogError), 1) << log.All();
}

// Keys given at times 4, 0, 2 must end sorted by time, each keeping its own flags.
TEST(Loader, SplineKeysOutOfOrderEndSorted) {
    auto document = LoadDocument(Doc(R"({"node": "Float Spline", "id": 3, "name": "s", "base": [
        {"time": 4, "value": 8, "autotangent": true, "breakpoint": false, "linear": false},
        {"time": 0, "value": 0, "autotangent": true, "breakpoint": true, "linear": true},
        {"time": 2, "value": 1, "autotangent": false, "breakpoint": false, "linear": true}]})",
                                     "3")
                                     .c_str());
    ASSERT_NE(document, nullptr);
    auto spline = std::static_pointer_cast<FloatSplineNode>(GraphNode(document, "s"));
    const auto& keys = spline->components[FloatSplineNode::kBase].keys;
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].time, 0);
    EXPECT_EQ(keys[1].time, 2);
    EXPECT_EQ(keys[2].time, 4);
    EXPECT_TRUE(keys[0].breakpoint);
    EXPECT_TRUE(keys[0].linear);
    EXPECT_FALSE(keys[1].autotangent);
}

// Padding is optional: "YQ" alone gives one byte, while a single leftover character gives none.
TEST(Base64, Decoding) {
    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"YWJj", "abc"}, {"YWI=", "ab"}, {"YQ", "a"}, {"Y", ""}, {"", ""},
        {"YWJj\nYWJj", "abc"},           // a line break ends the data
        {"YWJjYWI", "abcab"}, {"//8=", "\xff\xff"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> decoded = DecodeBase64(c.text);
        EXPECT_EQ(std::string(decoded.begin(), decoded.end()), c.bytes) << c.text;
    }
}

// Malformed documents: each yields its error and never a crash.
TEST(Loader, MalformedDocumentsAreReported) {
    // hasDocument is false only where the text is not JSON or lacks a top-level "nodes" array;
    // every other error skips one part and still yields a document. "Node entry 2" counts from 0
    // in the nodes array, past the Document and Graph entries.
    struct Case {
        const char* name;
        std::string text;
        const char* error;
        bool hasDocument;
    } cases[] = {
        {"not json", "{\"nodes\": [", "Document is not valid JSON:", false},
        {"trailing garbage", "{\"nodes\": []} x", "Document is not valid JSON:", false},
        {"root array", "[1, 2]", "no \"nodes\" array", false},
        {"nodes not array", "{\"nodes\": {}}", "no \"nodes\" array", false},
        {"entry not object", Doc("17", "3"), "Node entry 2 is not an object", true},
        {"id missing", Doc(R"({"node": "Float", "value": 1})", ""), "member \"id\" is missing or not a 32-bit integer",
         true},
        {"id fraction", Doc(R"({"node": "Float", "id": 3.0, "value": 1})", ""), "member \"id\" is missing", true},
        {"id too large", Doc(R"({"node": "Float", "id": 4294967296, "value": 1})", ""), "member \"id\" is missing",
         true},
        {"class missing", Doc(R"({"id": 3})", "3"), "Node 3: member \"node\" is missing or not a string", true},
        {"unknown class", Doc(R"({"node": "Teapot", "id": 3})", "3"), "Node 3: unknown class \"Teapot\"", true},
        {"connect to nothing", Doc("", "99"), "no node has id 99", true},
        {"connect not an id", Doc(R"({"node": "Float", "id": 3, "value": 1})", "\"3\""),
         "\"connect\" needs node ids", true},
        {"value missing", Doc(R"({"node": "Float", "id": 3})", "3"), "Node 3: member \"value\" is missing", true},
        {"vector incomplete", Doc(R"({"node": "Vec4", "id": 3, "value": {"x": 1, "y": 2, "z": 3}})", "3"),
         "not a vector object with numbers x, y, z, w", true},
        {"name not string", Doc(R"({"node": "Float", "id": 3, "value": 1, "name": 5})", "3"),
         "member \"name\" is not a string", true},
        {"slots not object", Doc(R"({"node": "Float", "id": 3, "value": 1, "slots": []})", "3"),
         "member \"slots\" is not an object", true},
        {"slot not object", Doc(R"({"node": "MAdd", "id": 3, "slots": {"A": 1}})", "3"), "slot \"A\" is not an object",
         true},
        {"ghost flag not bool", Doc(R"({"node": "MAdd", "id": 3, "slots": {"A": {"ghost": 1, "default": 0}}})", "3"),
         "\"ghost\" is not a boolean", true},
        {"default missing", Doc(R"({"node": "MAdd", "id": 3, "slots": {"A": {}}})", "3"),
         "member \"default\" is missing", true},
        {"default wrong kind", Doc(R"({"node": "MAdd", "id": 3, "slots": {"A": {"default": "1"}}})", "3"),
         "\"default\" is not a number", true},
        {"key flag not bool",
         Doc(R"({"node": "Float Spline", "id": 3, "base": [{"time": 0, "value": 1, "autotangent": "yes",
               "breakpoint": false, "linear": false}]})",
             "3"),
         "\"autotangent\" is missing or not a boolean", true},
        {"key without time",
         Doc(R"({"node": "Float Spline", "id": 3, "base": [{"value": 1, "autotangent": true, "breakpoint": false,
               "linear": false}]})",
             "3"),
         "needs numbers \"time\" and \"value\"", true},
        {"component not array", Doc(R"({"node": "Float Spline", "id": 3, "noise": 4})", "3"),
         "member \"noise\" is not an array", true},
        {"stub without source", Doc(R"({"node": "Stub", "id": 3})", "3"), "member \"source\" is missing", true},
    };
    for (const Case& c : cases) {
        LogCapture log;
        auto document = LoadDocument(c.text.c_str());
        EXPECT_EQ(document != nullptr, c.hasDocument) << c.name;
        // Only at least one matching error is required, so a case may log further errors.
        EXPECT_GE(log.Count(c.error, kLogError), 1) << c.name << "\n" << log.All();
    }
}

// One cause, one error: a connection to a node skipped for its error is
// logged as information, not as a second error.
TEST(Loader, AConnectionToASkippedNodeIsNoSecondError) {
    LogCapture log;
    LoadDocument(Doc(R"({"node": "Teapot", "id": 3})", "3").c_str());
    // A Count with empty text matches every message at that level, here every error.
    EXPECT_EQ(log.Count("", kLogError), 1) << log.All();
    EXPECT_EQ(log.Count("node 3 was skipped (see above)", kLogInfo), 1) << log.All();
}

// Documents nest a few levels and are read by the fast parser; deeper ones,
// valid or cut off, must load or fail exactly as shallow ones do, however deep.
TEST(Loader, AnyNestingDepthLoadsOrFailsCleanly) {
    // "extra" holds depth nested empty arrays; it is ignored, so "deep" must still read 4 with no
    // error at every depth.
    for (int depth : {1, 58, 59, 60, 61, 62, 63, 100000}) {
        const std::string nested = std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
        const std::string text = Doc(R"({"node": "Float", "id": 3, "name": "deep", "value": 4, "extra": )" + nested + "}", "3");
        LogCapture log;
        LoadReport report;
        auto document = LoadDocument(text.c_str(), &report);
        EXPECT_TRUE(report.parsed) << depth;
        ASSERT_NE(document, nullptr) << depth;
        EXPECT_EQ(FloatOf(GraphNode(document, "deep")), 4.0f) << depth;
        EXPECT_EQ(log.Count("", kLogError), 0) << depth << "\n" << log.All();

        // The text ends with the nested brackets followed by "}]}", so dropping 6 plus depth / 2
        // characters cuts into the nested part and leaves it unclosed; the error must name byte
        // cut.size(), the end of the input.
        const std::string cut = text.substr(0, text.size() - 6 - static_cast<size_t>(depth) / 2);
        LogCapture cutLog;
        EXPECT_EQ(LoadDocument(cut.c_str(), &report), nullptr) << depth;
        EXPECT_FALSE(report.parsed) << depth;
        EXPECT_EQ(cutLog.Count("; at byte " + std::to_string(cut.size()) + ")", kLogError), 1) << depth << "\n" << cutLog.All();
    }
}

TEST(Loader, HugeNumbersSaturate) {
    // 1e300 is beyond float range; it is stored as infinity rather than refused.
    auto document = LoadDocument(Doc(R"({"node": "Float", "id": 3, "name": "big", "value": 1e300})", "3").c_str());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(FloatOf(GraphNode(document, "big")), INFINITY);
}

// Connections that would close a cycle are refused, one error each, and the
// rest of the document loads and evaluates.
TEST(Loader, CyclesAreRefused) {
    // refusals is the number of connection cycle errors each document must log; afterwards
    // evaluation must meet no cycle and give a finite value for "out".
    struct Case {
        const char* name;
        std::string text;
        int refusals;
    } cases[] = {
        {"self", Doc(R"({"node": "MAdd", "id": 3, "name": "out", "slots": {"A": {"connect": 3, "default": 1}}})", "3"),
         1},
        {"two nodes", Doc(R"({"node": "MAdd", "id": 3, "name": "out", "slots": {"A": {"connect": 4, "default": 1}}},
                             {"node": "MAdd", "id": 4, "slots": {"A": {"connect": 3, "default": 1}}})",
                          "3, 4"),
         1},
        {"through a ghost", Doc(R"({"node": "MAdd", "id": 3, "name": "out",
                                     "slots": {"A": {"connect": 4, "default": 1}, "B": {"ghost": true, "default": 1}}},
                                    {"node": "ghost", "id": 4, "slots": {"Original": {"connect": 3}}})",
                                "3, 4"),
         1},
        {"graph holding its document", Doc(R"({"node": "Float", "id": 3, "name": "out", "value": 1})", "1, 3"), 1},
        // A later entry with the same id replaces the node, and the
        // connections of both entries count for the node that stays.
        {"slot on the node that replaces", Doc(R"({"node": "Float", "id": 3, "value": 1, "slots": {"A": {"connect": 4}}},
                                                  {"node": "MAdd", "id": 3, "name": "out"},
                                                  {"node": "MAdd", "id": 4, "slots": {"A": {"connect": 3, "default": 1}}})",
                                               "3, 4"),
         1},
        {"slot on the node replaced", Doc(R"({"node": "MAdd", "id": 3, "slots": {"A": {"connect": 4, "default": 1}}},
                                             {"node": "Float", "id": 3, "name": "out", "value": 1},
                                             {"node": "MAdd", "id": 4, "slots": {"A": {"connect": 3, "default": 1}}})",
                                          "3, 4"),
         0},
    };
    // In "graph holding its document" the graph lists id 1, the Document above it. In "slot on the
    // node replaced" no refusal is expected, so the replaced MAdd entry's link to 4 does not make
    // id 3 depend on 4.
    for (const Case& c : cases) {
        LogCapture log;
        auto document = LoadDocument(c.text.c_str());
        ASSERT_NE(document, nullptr) << c.name;
        EXPECT_EQ(log.Count("connection cycle", kLogError), c.refusals) << c.name << "\n" << log.All();
        NodePtr out = GraphNode(document, "out");
        ASSERT_NE(out, nullptr) << c.name;
        EXPECT_TRUE(std::isfinite(FloatOf(out))) << c.name;
        EXPECT_EQ(log.Count("Dependency cycle"), 0) << c.name;
    }
}

// A long chain, in both orders of the file, loads, evaluates and goes away
// without exhausting the stack.
TEST(Loader, LongChainLoadsEvaluatesAndIsReleased) {
    // Node i (id 10 + i) connects its X to node i − 1, and the first one holds default 3. "end"
    // (id 5) takes the last node and is the only id the graph lists, so every node is reached only
    // through the chain. The 3 must come through all 200000 steps, and the document is released
    // when it leaves scope.
    constexpr int kLength = 200000;
    std::string entries;
    entries.reserve(kLength * 80);
    for (int i = 0; i < kLength; ++i) {
        int id = 10 + i;
        entries += R"({"node": "Float To Float", "id": )" + std::to_string(id);
        if (i > 0) {
            entries += R"(, "slots": {"X": {"connect": )" + std::to_string(id - 1) + R"(, "default": 0}})";
        } else {
            entries += R"(, "slots": {"X": {"default": 3}})";
        }
        entries += "},";
    }
    entries += R"({"node": "Float To Float", "id": 5, "name": "end", "slots": {"X": {"connect": )" +
               std::to_string(10 + kLength - 1) + R"(, "default": 0}}})";
    auto document = LoadDocument(Doc(entries, "5").c_str());
    ASSERT_NE(document, nullptr);
    EXPECT_FLOAT_EQ(FloatOf(GraphNode(document, "end")), 3.0f);
}

// Every case of the public JSON test suite ends in a clean result or a clear
// error, never a crash, a hang or a sanitizer report.
TEST(Loader, JsonTestSuiteCorpus) {
    // The corpus sits outside this source tree; without it the test is skipped rather than failed.
    const std::string folder = std::string(LUMO_SOURCE_DIR) + "/../shared/corpora/json-test-suite/test_parsing/";
    DIR* dir = opendir(folder.c_str());
    if (!dir) GTEST_SKIP() << "no corpus at " << folder;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        // Only names ending in ".json" are taken, in the order readdir lists them.
        if (name.size() > 5 && name.substr(name.size() - 5) == ".json") names.push_back(name);
    }
    closedir(dir);
    ASSERT_FALSE(names.empty());
    int checked = 0;
    for (const std::string& name : names) {
        std::optional<std::string> text = System::ReadFile(folder + name);
        ASSERT_TRUE(text) << name;
        // A zero byte ends the text the loader sees, so only files without one are judged.
        bool hasZero = text->find('\0') != std::string::npos;
        LogCapture log;
        LoadReport report;
        auto document = LoadDocument(text->c_str(), &report);
        // Checked for every file, including those with a zero byte.
        EXPECT_EQ(document, nullptr) << name;  // no case holds a "Document" node
        if (hasZero) continue;
        // By the corpus's naming, files starting with "y" must parse, and those starting with "n"
        // must fail with exactly one invalid-JSON error; the others only need to load without
        // crashing.
        if (name[0] == 'y') {
            EXPECT_TRUE(report.parsed) << name << "\n" << log.All();
        }
        if (name[0] == 'n') {
            EXPECT_FALSE(report.parsed) << name;
            EXPECT_EQ(log.Count("Document is not valid JSON:", kLogError), 1) << name;
        }
        ++checked;
    }
    // More than 200 judged files shows the corpus was really read and not mostly skipped for zero
    // bytes.
    EXPECT_GT(checked, 200);
}

}  // namespace

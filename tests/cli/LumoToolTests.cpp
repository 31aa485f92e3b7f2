// Runs the lumo command-line tool on small documents and checks what an
// author sees: the printed lines and the exit status.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/LumoToolRun.h"

namespace {

std::string WriteToolDocument(const std::string& name, const std::string& text) {
    return WriteTempDocument("tool-" + name, text);
}

// A document with a linear spline "ramp" (0 at beat 0, 8 at beat 4), an
// arithmetic node "scaled" = ramp * 2 + 1 and a vector "colour".
const char* const kCurveDocument = R"({"nodes": [
  {"node": "Document", "id": 1, "slots": {"graphs": {"connect": [2]}, "properties": {"connect": 3}}},
  {"node": "Graph", "id": 2, "name": "main", "slots": {"nodes": {"connect": [3, 4, 5, 6, 7]}}},
  {"node": "Properties", "id": 3, "slots": {"BPM": {"default": 120}}},
  {"node": "Float Spline", "id": 4, "name": "ramp",
   "base": [{"time": 0, "value": 0, "autotangent": true, "breakpoint": false, "linear": true},
            {"time": 4, "value": 8, "autotangent": true, "breakpoint": false, "linear": false}]},
  {"node": "MAdd", "id": 5, "name": "scaled",
   "slots": {"A": {"connect": 4, "default": 1}, "B": {"default": 2}, "C": {"default": 1}}},
  {"node": "Floats To Vec3", "id": 6, "name": "colour",
   "slots": {"X": {"connect": 4, "default": 0}, "Y": {"default": 0.5}, "Z": {"default": -1}}},
  {"node": "Float", "id": 7, "name": "constant", "value": 2.5}
]})";

TEST(LumoTool, ValidatePrintsSummaryOfACleanDocument) {
    LumoToolResult r = RunLumo("validate " + WriteToolDocument("clean", kCurveDocument));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("0 errors, 0 warnings"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("7 nodes, "), std::string::npos) << r.out;
}

TEST(LumoTool, ValidateReportsErrorsAndExitsOne) {
    const char* doc = R"({"nodes": [
      {"node": "Document", "id": 1, "slots": {"graphs": {"connect": [2]}}},
      {"node": "Graph", "id": 2, "slots": {"nodes": {"connect": [3]}, "no such": {"connect": 3}}},
      {"node": "Float", "id": 3, "value": 1}
    ]})";
    LumoToolResult r = RunLumo("validate " + WriteToolDocument("errors", doc), LumoOutput::Both);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("error: node 2 (Graph): no slot \"no such\" [unknown-slot]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("3 nodes, 2 connections, 1 errors, 0 warnings"), std::string::npos) << r.out;
}

// Passes are judged once the document is whole: a document connects a
// pass's stubs one by one, which is no error; a pass that still cannot be
// built at the end is, once.
TEST(LumoTool, ValidateJudgesEveryPassOnceTheDocumentIsWhole) {
    const std::string stubs = std::string("--stubs ") + LUMO_SOURCE_DIR + "/engine/main/ ";
    const char* const missing = "Pass \"overlay\" has no fragment stub connected; it draws nothing.";
    const std::string bare = R"(,
  {"node": "Pass", "id": 8, "name": "bare"})";
    // A mat4 parameter has no slot: nothing can feed it.
    const std::string incomplete = R"(,
  {"node": "Stub", "id": 8, "source": ":name \"test/matrix\"\n:param mat4 m\n\nSHADER\n{\n}\n"},
  {"node": "Pass", "id": 9, "slots": {"Vertex shader": {"connect": 3}, "Fragment shader": {"connect": 8}}})";
    struct Case {
        const char* label;
        std::string document;
        int status;
        const char* summary;
        const char* message;  // once in the output; null: none
    } cases[] = {
        {"whole", OverlayDocument("GBufferTargetA = vec4(1.0);"), 0, "8 nodes, 11 connections, 0 errors, 0 warnings",
         nullptr},
        {"no fragment stub", OverlayDocument("GBufferTargetA = vec4(1.0);", false), 1,
         "8 nodes, 10 connections, 1 errors, 0 warnings", missing},
        {"a pass never connected", OverlayDocument("GBufferTargetA = vec4(1.0);", true, bare, ", 8"), 1,
         "9 nodes, 12 connections, 1 errors, 0 warnings",
         "Pass \"bare\" has no vertex stub and no fragment stub connected; it draws nothing."},
        {"a parameter nothing can feed", OverlayDocument("GBufferTargetA = vec4(1.0);", true, incomplete, ", 8, 9"), 1,
         "10 nodes, 15 connections, 1 errors, 0 warnings",
         "error: node 8 (Stub): parameter \"m\" is of a type no node can feed, so the pass cannot be built and "
         "draws nothing [pass-build]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LumoToolResult r = RunLumo("validate " + stubs + WriteToolDocument("passes", c.document), LumoOutput::Both);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
        if (c.message) {
            const size_t at = r.out.find(c.message);
            EXPECT_NE(at, std::string::npos) << r.out;
            EXPECT_EQ(r.out.find(c.message, at + 1), std::string::npos) << r.out;
        }
    }
}

// Loading reads the texture and the mesh into memory; validate then makes
// them on its context, where an image wider than OpenGL's limit fails.
TEST(LumoTool, ValidateMakesTexturesAndMeshesOnItsContext) {
    auto document = [](int width) {
        // Exactly the bytes the size needs, "=" padded.
        const size_t bytes = static_cast<size_t>(width) * 4;
        const std::string pixels =
            std::string(bytes / 3 * 4, 'A') + (bytes % 3 == 1 ? "AA==" : bytes % 3 == 2 ? "AAA=" : "");
        return R"({"nodes": [
          {"node": "Document", "id": 1, "slots": {"graphs": {"connect": [2]}}},
          {"node": "Graph", "id": 2, "slots": {"nodes": {"connect": [3, 4]}}},
          {"node": "Texture", "id": 3, "name": "picture", "width": )" +
               std::to_string(width) + R"(, "height": 1, "type": "RGBA8", "base64": ")" + pixels + R"("},
          {"node": "Static Mesh", "id": 4, "format": 1, "vertexcount": 1, "vertices": [0, 0, 0]}
        ]})";
    };
    LumoToolResult r = RunLumo("validate " + WriteToolDocument("texture", document(2)));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("4 nodes, 3 connections, 0 errors, 0 warnings"), std::string::npos) << r.out;

    // Wider than any OpenGL's largest texture; 400,000 bytes of pixels.
    r = RunLumo("validate " + WriteToolDocument("huge-texture", document(100000)), LumoOutput::Both);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("node 3 \"picture\" (Texture): a 100000 x 1 image is larger than this OpenGL holds"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("4 nodes, 3 connections, 1 errors, 0 warnings"), std::string::npos) << r.out;
}

TEST(LumoTool, ValidateUnreadableOrUnparsableExitsTwo) {
    EXPECT_EQ(RunLumo("validate " + testing::TempDir() + "no-such-file.lumo").status, 2);
    EXPECT_EQ(RunLumo("validate " + WriteToolDocument("broken", "{\"nodes\": [")).status, 2);
}

TEST(LumoTool, UsageErrors) {
    EXPECT_EQ(RunLumo("").status, 64);
    EXPECT_EQ(RunLumo("frobnicate x").status, 64);
    EXPECT_EQ(RunLumo("eval " + WriteToolDocument("usage", kCurveDocument) + " ramp notatime").status, 64);
    // The usage goes to standard error, nothing to standard output.
    LumoToolResult r = RunLumo("render --size 0x0 x.lumo");
    EXPECT_EQ(r.status, 64);
    EXPECT_EQ(r.out, "");
    r = RunLumo("render --size 0x0 x.lumo", LumoOutput::Both);
    EXPECT_NE(r.out.find("usage: lumo render "), std::string::npos) << r.out;
}

// lumo play's events file is opened before anything else: one that cannot
// be written ends the run before a window opens; the option needs a file.
TEST(LumoTool, PlayWithoutAWritableEventsFileDoesNotStart) {
    LumoToolResult r = RunLumo("play --events /nonexistent-folder/events.jsonl", LumoOutput::Both);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("lumo play: cannot write \"/nonexistent-folder/events.jsonl\""), std::string::npos) << r.out;
    EXPECT_EQ(RunLumo("play --events").status, 64);
}

// Help on standard output with status 0: the overview, and each command's
// usage and options, whatever else the command line holds.
TEST(LumoTool, HelpAndVersion) {
    struct Case {
        const char* arguments;
        const char* starts;    // what standard output starts with
        const char* contains;  // and holds further on
    } cases[] = {
        {"--help", "usage: lumo [-v] COMMAND", "engine/main/ in the document's folder"},
        {"-h", "usage: lumo [-v] COMMAND", "  graph     draw the node graph"},
        {"-v --help", "usage: lumo [-v] COMMAND", "  lumo concat --out OUT.mp4"},
        {"validate --help", "usage: lumo validate [--stubs DIR] [--format text|json] FILE\n", "Exit status: 0 without errors"},
        {"eval -h", "usage: lumo eval [--stubs DIR] [--format text|json] FILE NAME [TIME...]\n", "loading or\nevaluating logged an error"},
        {"shaders --help", "usage: lumo shaders ", "--builtin"},
        {"render --size 0x0 --help", "usage: lumo render ", "--preroll K "},
        {"concat --help", "usage: lumo concat ", "without re-encoding"},
        {"graph --help", "usage: lumo graph ", "--timeline"},
    };
    for (const Case& c : cases) {
        LumoToolResult r = RunLumo(c.arguments);
        EXPECT_EQ(r.status, 0) << c.arguments;
        EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << c.arguments << ":\n" << r.out;
        EXPECT_NE(r.out.find(c.contains), std::string::npos) << c.arguments << ":\n" << r.out;
    }
    LumoToolResult r = RunLumo("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.rfind("lumo ", 0) == 0 && r.out.back() == '\n' && r.out.size() > 6) << r.out;
}

TEST(LumoTool, EvalPrintsValuesAtEachTime) {
    std::string path = WriteToolDocument("eval", kCurveDocument);
    struct Case {
        const char* arguments;
        const char* expected;
    } cases[] = {
        {"ramp 0 2 4 10", "0 0\n2 4\n4 8\n10 8\n"},
        {"ramp", "0 0\n"},
        {"scaled 1", "1 5\n"},
        {"colour 3", "3 6 0.5 -1\n"},
        {"constant 0.25", "0.25 2.5\n"},
    };
    for (const Case& c : cases) {
        LumoToolResult r = RunLumo("eval " + path + " " + c.arguments);
        EXPECT_EQ(r.status, 0) << c.arguments;
        EXPECT_EQ(r.out, c.expected) << c.arguments;
    }
}

// A document that logs an error while it loads (a connection to a slot that
// does not exist): eval still prints what it can compute, and says so by
// its status, as validate and render do.
TEST(LumoTool, EvalAfterALoadingErrorPrintsWhatItCanAndExitsOne) {
    std::string text = kCurveDocument;
    text.replace(text.find(R"("B": {"default": 2})"), 19, R"("B": {"default": 2}, "no such": {"connect": 7})");
    LumoToolResult r = RunLumo("eval " + WriteToolDocument("eval-broken", text) + " ramp 2", LumoOutput::Both);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("error: node 5 \"scaled\" (MAdd): no slot \"no such\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2 4\n"), std::string::npos) << r.out;
}

TEST(LumoTool, EvalOfAnUnknownNameExitsOne) {
    std::string path = WriteToolDocument("unknown", kCurveDocument);
    EXPECT_EQ(RunLumo("eval " + path + " nothing 1").status, 1);
    EXPECT_EQ(RunLumo("eval " + path + " main 1").status, 1);  // a graph, not a value
}

TEST(LumoTool, EvalThroughAGhostUsesTheGhostsInput) {
    // "double" = X * 2 with X ghost-flagged; the ghost "shifted" feeds X = 3.
    const char* doc = R"({"nodes": [
      {"node": "Document", "id": 1, "slots": {"graphs": {"connect": [2]}}},
      {"node": "Graph", "id": 2, "slots": {"nodes": {"connect": [3, 4, 5]}}},
      {"node": "MAdd", "id": 3, "name": "double",
       "slots": {"A": {"ghost": true, "default": 1}, "B": {"default": 2}, "C": {"default": 0}}},
      {"node": "ghost", "id": 4, "name": "shifted",
       "slots": {"Original": {"connect": 3}, "A": {"connect": 5, "default": 0}}},
      {"node": "Float", "id": 5, "value": 3}
    ]})";
    std::string path = WriteToolDocument("ghost", doc);
    LumoToolResult source = RunLumo("eval " + path + " double");
    LumoToolResult ghost = RunLumo("eval " + path + " shifted");
    EXPECT_EQ(source.out, "0 2\n");
    EXPECT_EQ(ghost.out, "0 6\n");
}

}  // namespace

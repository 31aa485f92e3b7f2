// `lumo shaders`: the generated texts of a document's passes and the
// built-in ones, whether they compiled, and the exit status an author's
// script checks. The tool runs from the test's working folder (which has no
// engine/main/), so it takes the stub folder from --stubs.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/LumoToolRun.h"

namespace {

// Prefixes every document name with "shaders-" and returns the written file's path, which the
// tests pass to RunLumo as the last argument.
std::string WriteDocument(const std::string& name, const std::string& text) {
    return WriteTempDocument("shaders-" + name, text);
}

// One pass "overlay" drawing a constant colour over the screen; `body` is
// the fragment stub's code.
std::string OverlayDocument(const std::string& body) {
    // The raw string is split at the fragment body so that `body` lands inside stub 4's SHADER
    // braces; the graph then wires stub 3 and stub 4 into pass 5 as its vertex and fragment
    // shaders.
    return std::string(R"({"nodes": [
  {"node": "Document", "id": 1, "slots": {"graphs": {"connect": [2]}}},
  {"node": "Graph", "id": 2, "name": "main", "slots": {"nodes": {"connect": [3, 4, 5]}}},
  {"node": "Stub", "id": 3, "source": ":name \"test/quad\"\n:input vec3 aPosition\n\nSHADER\n{\n  gl_Position = vec4(aPosition, 1.0);\n}\n"},
  {"node": "Stub", "id": 4, "source": ":name \"test/flat\"\n:output vec4 GBufferTargetA\n\nSHADER\n{\n  )") +
           body + R"(\n}\n"},
  {"node": "Pass", "id": 5, "name": "overlay", "slots": {"Vertex shader": {"connect": 3}, "Fragment shader": {"connect": 4}}}
]})";
}

// The leading and trailing spaces let this sit between the subcommand (or --builtin) and the
// document path in one command line.
const std::string kStubs = std::string(" --stubs ") + LUMO_SOURCE_DIR + "/engine/main/ ";

TEST(LumoShadersTool, PrintsBothStagesOfEveryPassAndExitsZeroWhenTheyLink) {
    const std::string document = WriteDocument("good", OverlayDocument("GBufferTargetA = vec4(1.0);"));
    // Without --builtin only the document's single pass is compiled, so the summary counts 1 pass.
    LumoToolResult r = RunLumo("shaders" + kStubs + document);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("=== Pass \"overlay\": vertex stub test/quad, fragment stub test/flat"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("--- vertex shader\n   1  #version 430 core\n   2  #define VERTEX_SHADER"),
              std::string::npos);
    EXPECT_NE(r.out.find("--- fragment shader\n   1  #version 430 core\n   2  #define FRAGMENT_SHADER"),
              std::string::npos);
    EXPECT_NE(r.out.find("--- Pass \"overlay\": compiled and linked"), std::string::npos);
    EXPECT_NE(r.out.find("1 passes, 0 failed"), std::string::npos);

    // --builtin adds the six built-in passes checked below to the document's one pass, giving the
    // total of 7.
    r = RunLumo("shaders --builtin" + kStubs + document);
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* name : {"shadowPass", "blurHorizontalFirstPass", "blurHorizontalPass", "blurVerticalPass",
                             "blendPass", "depthOfFieldPass"})
        EXPECT_NE(r.out.find(std::string("--- built-in ") + name + ": compiled and linked"), std::string::npos)
            << name;
    EXPECT_NE(r.out.find("7 passes, 0 failed"), std::string::npos) << r.out;
}

TEST(LumoShadersTool, ShowsTheCompilerLogOfAFailingPassAndExitsOne) {
    // The fragment body reads an identifier that is never declared, so the fragment stage fails to
    // compile; the output then carries the compiler's log and the failed count, and the status is
    // 1.
    LumoToolResult r =
        RunLumo("shaders" + kStubs + WriteDocument("bad", OverlayDocument("GBufferTargetA = undeclared;")));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("--- Pass \"overlay\": FAILED"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("undeclared"), std::string::npos);
    EXPECT_NE(r.out.find("Fragment shader compilation failed."), std::string::npos);
    EXPECT_NE(r.out.find("Missing shader compilation result."), std::string::npos);
    EXPECT_NE(r.out.find("1 passes, 1 failed"), std::string::npos);
}

TEST(LumoShadersTool, ExitStatusTellsUsageUnreadableAndMissingStubs) {
    const std::string document = WriteDocument("status", OverlayDocument("GBufferTargetA = vec4(1.0);"));
    // Each failure has its own status: 64 when no document is given, 2 when the document file does
    // not exist, and 3 when the --stubs folder does not exist.
    EXPECT_EQ(RunLumo("shaders").status, 64);
    EXPECT_EQ(RunLumo("shaders" + kStubs + testing::TempDir() + "no-such-document.lumo").status, 2);
    EXPECT_EQ(RunLumo("shaders --stubs " + testing::TempDir() + "no-such-folder/ " + document).status, 3);
}

}  // namespace

// `lumo shaders`: the generated texts of a document's passes and the
// built-in ones, whether they compiled, and the exit status an author's
// script checks. The tool runs from the test's working folder (which has no
// engine/main/), so it takes the stub folder from --stubs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/LumoToolRun.h"

namespace {

std::string WriteShadersDocument(const std::string& name, const std::string& text) {
    return WriteTempDocument("shaders-" + name, text);
}

TEST(LumoShadersTool, PrintsBothStagesOfEveryPassAndExitsZeroWhenTheyLink) {
    const std::string document = WriteShadersDocument("good", OverlayDocument("GBufferTargetA = vec4(1.0);"));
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

    r = RunLumo("shaders --builtin" + kStubs + document);
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* name : {"shadowPass", "blurHorizontalFirstPass", "blurHorizontalPass", "blurVerticalPass",
                             "blendPass", "depthOfFieldPass"})
        EXPECT_NE(r.out.find(std::string("--- built-in ") + name + ": compiled and linked"), std::string::npos)
            << name;
    EXPECT_NE(r.out.find("7 passes, 0 failed"), std::string::npos) << r.out;
}

TEST(LumoShadersTool, ShowsTheCompilerLogOfAFailingPassAndExitsOne) {
    LumoToolResult r =
        RunLumo("shaders" + kStubs + WriteShadersDocument("bad", OverlayDocument("GBufferTargetA = undeclared;")));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("--- Pass \"overlay\": FAILED"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("undeclared"), std::string::npos);
    EXPECT_NE(r.out.find("Fragment shader compilation failed."), std::string::npos);
    EXPECT_NE(r.out.find("Missing shader compilation result."), std::string::npos);
    EXPECT_NE(r.out.find("1 passes, 1 failed"), std::string::npos);
}

// "float u = ...; float x = u+u+...+u;" with `terms` terms, one line.
std::string LongSum(size_t terms) {
    std::string sum = "float u = gl_FragCoord.x; float x = u";
    for (size_t i = 1; i < terms; ++i) sum += "+u";
    return sum + "; GBufferTargetA = vec4(x);";
}

// A stub whose code is beyond the builder's limits is refused by name, the
// process lives, and the document's other pass builds.
TEST(LumoShadersTool, RefusesAStubBeyondTheCompilersLimitsAndBuildsTheOtherPasses) {
    const std::string monster = R"(,
  {"node": "Stub", "id": 8, "source": ":name \"test/monster\"\n:output vec4 GBufferTargetA\nSHADER\n{\n)" +
                                LongSum(40000) + R"(\n}\n"},
  {"node": "Pass", "id": 9, "name": "monster", "slots": {"Vertex shader": {"connect": 3}, "Fragment shader": {"connect": 8}}})";
    const LumoToolResult r = RunLumo(
        "shaders" + kStubs + WriteShadersDocument("monster", OverlayDocument("GBufferTargetA = vec4(1.0);", true, monster, ", 8, 9")));
    EXPECT_EQ(r.status, 1) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
    EXPECT_NE(r.out.find("--- Pass \"overlay\": compiled and linked"), std::string::npos);
    EXPECT_NE(r.out.find("--- Pass \"monster\": FAILED"), std::string::npos);
    EXPECT_NE(r.out.find("]: Stub 'test/monster' has 80074 bytes of code; at most 65536 are built"), std::string::npos)
        << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
    EXPECT_NE(r.out.find("2 passes, 1 failed"), std::string::npos);
}

// Just within the limits: an expression of 32,000 terms, which overflows the
// 8 MB stack of a main thread inside Mesa's compiler (at about 16,000 to
// 30,000 terms on llvmpipe), compiles on the engine's thread.
TEST(LumoShadersTool, CompilesTheLongestExpressionWithinTheLimits) {
    const LumoToolResult r = RunLumo("shaders" + kStubs + WriteShadersDocument("longest", OverlayDocument(LongSum(32000))));
    EXPECT_EQ(r.status, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
    EXPECT_NE(r.out.find("--- Pass \"overlay\": compiled and linked"), std::string::npos);
}

// A pass without its fragment stub has no source to show; it failed, with
// the reason among its messages.
TEST(LumoShadersTool, APassWaitingForAStubFails) {
    LumoToolResult r =
        RunLumo("shaders" + kStubs + WriteShadersDocument("waiting", OverlayDocument("GBufferTargetA = vec4(1.0);", false)));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("=== Pass \"overlay\": vertex stub test/quad, fragment stub (none)\n--- no shader source\n"
                         "--- Pass \"overlay\": FAILED\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("]: Pass \"overlay\" has no fragment stub connected; it draws nothing.\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("1 passes, 1 failed"), std::string::npos);
}

// Generated names are numbered as the builder meets their nodes (a before
// b), not as the loader happened to allocate them (b's node first), and
// every run prints the same text.
TEST(LumoShadersTool, NumbersUniformsInTraversalOrderOnEveryRun) {
    const std::string document = WriteShadersDocument(
        "numbering", OverlayDocument("GBufferTargetA = vec4(1.0);", true, R"(,
  {"node": "Float", "id": 8, "value": 0.25},
  {"node": "Float", "id": 9, "value": 0.5},
  {"node": "Stub", "id": 10, "source": ":name \"test/mix\"\n:param float a\n:param float b\n:output vec4 GBufferTargetA\n\nSHADER\n{\n  GBufferTargetA = vec4(a, b, 0.0, 1.0);\n}\n",
   "slots": {"a": {"connect": 9, "default": 0}, "b": {"connect": 8, "default": 0}}},
  {"node": "Pass", "id": 11, "name": "mix", "slots": {"Vertex shader": {"connect": 3}, "Fragment shader": {"connect": 10}}})",
                                                         ", 8, 9, 10, 11"));
    const LumoToolResult first = RunLumo("shaders" + kStubs + document);
    const LumoToolResult second = RunLumo("shaders" + kStubs + document);
    EXPECT_EQ(first.status, 0) << first.out;
    EXPECT_NE(first.out.find("  float _uniform_1;\n"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("#define a _uniform_1\n"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("#define b _uniform_2\n"), std::string::npos) << first.out;
    EXPECT_EQ(first.out, second.out);
}

TEST(LumoShadersTool, ExitStatusTellsUsageUnreadableAndMissingStubs) {
    const std::string document = WriteShadersDocument("status", OverlayDocument("GBufferTargetA = vec4(1.0);"));
    EXPECT_EQ(RunLumo("shaders").status, 64);
    EXPECT_EQ(RunLumo("shaders" + kStubs + testing::TempDir() + "no-such-document.lumo").status, 2);
    EXPECT_EQ(RunLumo("shaders --stubs " + testing::TempDir() + "no-such-folder/ " + document).status, 3);
}

// The stub library is the first of: --stubs, engine/main/ beside the
// document, engine/main/ here (the tests run where there is none), the
// installed one (tests/package/ checks that one).
TEST(LumoShadersTool, FindsTheStubLibraryBesideTheDocumentUnlessToldWhere) {
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "lumo-stubs-beside";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "engine");
    std::filesystem::create_directory_symlink(std::filesystem::path(LUMO_SOURCE_DIR) / "engine" / "main",
                                              folder / "engine" / "main");
    const std::filesystem::path empty = folder / "no-stubs";
    std::filesystem::create_directory(empty);
    const std::string beside = (folder / "good.lumo").string();
    std::ofstream(beside) << OverlayDocument("GBufferTargetA = vec4(1.0);");
    const std::string alone = WriteShadersDocument("alone", OverlayDocument("GBufferTargetA = vec4(1.0);"));

    EXPECT_EQ(RunLumo("shaders " + beside).status, 0);
    // A --stubs folder comes first, even an empty one: the pass then lacks
    // the library's stubs.
    LumoToolResult r = RunLumo("shaders --stubs " + empty.string() + " " + beside, LumoOutput::Both);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("'uber' is not in the stub library"), std::string::npos) << r.out;
    r = RunLumo("shaders " + alone, LumoOutput::Both);
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find("no stub folder: looked in " + (std::filesystem::path(alone).parent_path() / "engine/main/").string()),
              std::string::npos)
        << r.out;
}

}  // namespace

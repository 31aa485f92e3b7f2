// What `lumo validate` tells an author about the mistakes authors make: each
// finding on its line, its node named, a fix suggested where there is one,
// the compiler's messages at the stub's own line, and the same as JSON.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/LumoToolRun.h"

namespace {

const std::string kStubs = std::string("--stubs ") + LUMO_SOURCE_DIR + "/engine/main/ ";

std::string Write(const std::string& name, const std::string& text) {
    return WriteTempDocument("findings-" + name, text);
}

// A small whole document, one node an entry per line: node 10 (line 8) is
// the clip "intro", node 24 (line 6) "cam orbit".
std::string Production(const std::string& clipSlots = R"("Clip Length": {"default": 16})",
                       const std::string& orbitClass = "Floats To Vec3", const std::string& extra = "") {
    return std::string(R"({"nodes": [
{"node": "Document", "id": 1, "slots": {"graphs": {"connect": [2]}, "movie": {"connect": 20}}},
{"node": "Graph", "id": 2, "slots": {"nodes": {"connect": [20]}}},
{"node": "Cube", "id": 4, "slots": {"SizeX": {"default": 1}, "SizeY": {"default": 1}, "SizeZ": {"default": 1}}},
{"node": "Drawable", "id": 6, "name": "cube", "slots": {"Mesh": {"connect": 4}, "Rotate": {"connect": 24, "default": {"x": 0, "y": 0, "z": 0}}}},
{"node": ")") + orbitClass + R"(", "id": 24, "name": "cam orbit", "slots": {"X": {"default": 0}, "Y": {"default": 0}, "Z": {"default": 0}}},
{"node": "Scene", "id": 9, "slots": {"Drawables": {"connect": [6]}}},
{"node": "Clip", "id": 10, "name": "intro", "slots": {"scene": {"connect": 9}, "Start time": {"default": 0}, )" +
           clipSlots + R"(, "Track": {"default": 0}, "Clear color buffer": {"default": 1}, "Clear depth buffer": {"default": 1}}},
{"node": "Movie", "id": 20, "slots": {"clips": {"connect": [10]}}})" + extra + "\n]}\n";
}

TEST(LumoFindings, MistakesArePlacedNamedAndGetASuggestion) {
    struct Case {
        const char* label;
        std::string document;
        int status;
        const char* finding;  // in standard error, once
    } cases[] = {
        {"misspelt slot", Production(R"("Clip Lenght": {"default": 16})"), 1,
         ":8:110: error: node 10 \"intro\" (Clip): no slot \"Clip Lenght\"; did you mean \"Clip Length\"? "
         "[unknown-slot]"},
        {"misspelt class", Production(R"("Clip Length": {"default": 16})", "Floats To Vec"), 1,
         ":6:10: error: node 24 \"cam orbit\": unknown class \"Floats To Vec\"; did you mean \"Floats To Vec3\" or "
         "\"Floats To Vec4\"? The node is skipped. [unknown-class]"},
        // One cause, one error: what hangs off the skipped node is a note.
        {"connection to a skipped node", Production(R"("Clip Length": {"default": 16})", "Floats To Vec"), 1,
         ":5:81: note: node 6 \"cube\" (Drawable): slot \"Rotate\": node 24 was skipped (see above); not "
         "connected [skipped-node]"},
        {"JSON syntax", "{\"nodes\": [\n  {\"node\": \"Float\" \"id\": 3}\n]}", 2,
         ":2:20: error: not valid JSON: Missing a comma or '}' after an object member. [json-syntax]"},
        {"a clip with a length of 0", Production(R"("Clip Length": {"default": 0})"), 0,
         ":8:2: warning: node 10 \"intro\" (Clip): \"Clip Length\" is 0: the clip never shows [empty-clip]"},
        {"a clip that shows nothing",
         Production(R"("Clip Length": {"default": 16})", "Floats To Vec3",
                    ",\n{\"node\": \"Clip\", \"id\": 11, \"slots\": {\"Clip Length\": {\"default\": 4}}}"),
         0, ":10:2: warning: node 11 (Clip): the clip has no scene and clears nothing: it shows nothing [empty-clip]"},
        {"a connection refused for its type",
         Production(R"("Clip Length": {"default": 16})", "Floats To Vec3",
                    ",\n{\"node\": \"Drawable\", \"id\": 12, \"slots\": {\"Mesh\": {\"connect\": 24}}}"),
         0, ":10:42: warning: node 12 (Drawable): slot \"Mesh\" does not take node 24 \"cam orbit\" (Floats To Vec3); "
            "the connection is dropped [connection-dropped]"},
        {"spline keys out of order",
         Production(R"("Clip Length": {"default": 16})", "Floats To Vec3",
                    ",\n{\"node\": \"Float Spline\", \"id\": 13, \"base\": [{\"time\": 4, \"value\": 1, \"autotangent\": false, "
                    "\"breakpoint\": false, \"linear\": false}, {\"time\": 0, \"value\": 0, \"autotangent\": false, "
                    "\"breakpoint\": false, \"linear\": false}]}"),
         0, ":10:36: warning: node 13 (Float Spline): keys of \"base\" are not in time order (key 1 comes before an "
            "earlier one) and \"autotangent\" is off"},
        {"a stub parameter nothing feeds",
         Production(R"("Clip Length": {"default": 16})", "Floats To Vec3",
                    ",\n{\"node\": \"Stub\", \"id\": 14, \"name\": \"beat\", \"source\": \":name \\\"t/beat\\\"\\n:returns "
                    "vec4\\n:param float decay\\n:param float rate\\nSHADER\\n{\\n  return vec4(decay * rate);\\n}\\n\", "
                    "\"slots\": {\"rate\": {\"default\": 1}}}"),
         0, ":10:2: warning: node 14 \"beat\" (Stub): parameter \"decay\" is fed by nothing in the document: it stays 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = Write("mistake", c.document);
        LumoToolResult r = RunLumo("validate " + kStubs + path, LumoOutput::Both);
        EXPECT_EQ(r.status, c.status) << r.out;
        const std::string expected = path + c.finding;
        const size_t at = r.out.find(expected);
        EXPECT_NE(at, std::string::npos) << "expected: " << expected << "\n" << r.out;
        EXPECT_EQ(r.out.find(expected, at + 1), std::string::npos) << r.out;
    }
}

// The compiler's message lands on the stub's own line: a stub the document
// holds at its node, with the line of its text; a library stub at its file.
TEST(LumoFindings, CompilerMessagesAreAtTheStubsOwnLines) {
    // Line 6 of the fragment stub's text is the body.
    LumoToolResult r =
        RunLumo("validate " + kStubs + Write("stub", OverlayDocument("GBufferTargetA = vec4(undeclaredName);")),
                LumoOutput::Both);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("error: node 4 (Stub): line 6 of its stub text: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("undeclaredName"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[shader-compile]"), std::string::npos) << r.out;

    // A library whose Solid Material fragment stub has lost a semicolon.
    const std::filesystem::path library = std::filesystem::path(testing::TempDir()) / "findings-library";
    std::filesystem::remove_all(library);
    std::filesystem::copy(std::string(LUMO_SOURCE_DIR) + "/engine/main", library,
                          std::filesystem::copy_options::recursive);
    const std::filesystem::path fragment = library / "material" / "solid" / "solidPass-fragment.shader";
    std::string text;
    {
        std::ifstream in(fragment);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t statement = text.find("SHADER\n{\n");
    ASSERT_NE(statement, std::string::npos);
    int line = 1;
    for (size_t i = 0; i < statement; ++i) line += text[i] == '\n';
    text.insert(statement + 9, "  float broken = 1.0 +;\n");  // the line after "{"
    std::ofstream(fragment) << text;
    std::string document = Production(R"("Clip Length": {"default": 16})", "Floats To Vec3",
                                      ",\n{\"node\": \"Solid Material\", \"id\": 15}");
    const std::string mesh = R"("Mesh": {"connect": 4})";
    document.replace(document.find(mesh), mesh.size(), std::string(mesh) + R"(, "Material": {"connect": 15})");
    r = RunLumo("validate --stubs " + library.string() + "/ " + Write("library", document), LumoOutput::Both);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(fragment.string() + ":" + std::to_string(line + 2) + ": error: "), std::string::npos)
        << r.out;
}

TEST(LumoFindings, JsonFormatIsOneArrayOnStandardOutput) {
    LumoToolResult r =
        RunLumo("validate --format json " + kStubs + Write("json", Production(R"("Clip Lenght": {"default": 16})")));
    EXPECT_EQ(r.status, 1) << r.out;
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.front(), '[') << r.out;
    EXPECT_NE(r.out.find("\"severity\": \"error\", \"code\": \"unknown-slot\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"line\": 8, \"column\": 110, \"node\": {\"id\": 10, \"name\": \"intro\", \"class\": "
                         "\"Clip\"}, \"slot\": \"Clip Lenght\""),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("nodes, "), std::string::npos) << "no summary line among the JSON\n" << r.out;

    r = RunLumo("validate --format json " + kStubs + Write("json-clean", Production()));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "[]\n");
    EXPECT_EQ(RunLumo("validate --format xml " + Write("json-clean", Production())).status, 64);
}

// Without a stub library there is one error naming where it was looked for;
// what fails for want of it is one note.
TEST(LumoFindings, AMissingStubFolderIsOneError) {
    std::string document = Production(R"("Clip Length": {"default": 16})", "Floats To Vec3",
                                      ",\n{\"node\": \"Solid Material\", \"id\": 15}");
    const std::string mesh = R"("Mesh": {"connect": 4})";
    document.replace(document.find(mesh), mesh.size(), std::string(mesh) + R"(, "Material": {"connect": 15})");
    LumoToolResult r = RunLumo("validate --stubs " + testing::TempDir() + "no-such-folder " +
                               Write("no-stubs", document), LumoOutput::Both);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("lumo: note: no stub folder: --stubs "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("lumo: error: the document needs the stub library"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(", 1 errors, 0 warnings"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("has no name"), std::string::npos) << r.out;

    // A document that needs no stub is checked as ever, its own mistakes shown.
    r = RunLumo("validate --stubs " + testing::TempDir() + "no-such-folder " +
                    Write("no-stubs-needed", Production(R"("Clip Lenght": {"default": 16})")),
                LumoOutput::Both);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("no slot \"Clip Lenght\""), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("the document needs the stub library"), std::string::npos) << r.out;
}

}  // namespace

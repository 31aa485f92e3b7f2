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
         ":8:110: warning: node 10 \"intro\" (Clip): \"Clip Length\" is 0: the clip never shows [empty-clip]"},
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
         // At the key that comes before an earlier one.
         0, ":10:131: warning: node 13 (Float Spline): keys of \"base\" are not in time order (key 1 comes before an "
            "earlier one) and \"autotangent\" is off"},
        {"a stub parameter nothing feeds",
         Production(R"("Clip Length": {"default": 16})", "Floats To Vec3",
                    ",\n{\"node\": \"Stub\", \"id\": 14, \"name\": \"beat\", \"source\": \":name \\\"t/beat\\\"\\n:returns "
                    "vec4\\n:param float decay\\n:param float rate\\nSHADER\\n{\\n  return vec4(decay * rate);\\n}\\n\", "
                    "\"slots\": {\"rate\": {\"default\": 1}}}"),
         // At the "source", with the line that declares the parameter.
         0, ":10:44: warning: node 14 \"beat\" (Stub): line 3 of its stub text: parameter \"decay\" is fed by nothing in "
            "the document: it stays 0"},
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

// "LINE:COLUMN" of the first `marker` in `text` after the first `after`
// (the documents here are ASCII).
std::string PlaceOf(const std::string& text, const std::string& marker, const std::string& after = "") {
    const size_t at = text.find(marker, text.find(after));
    if (at == std::string::npos) return "(no " + marker + ")";
    const size_t lineStart = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    int line = 1;
    for (size_t i = 0; i < at; ++i) line += text[i] == '\n';
    return std::to_string(line) + ":" + std::to_string(at - lineStart + 1);
}

// A finding about a member is placed at that member (its name; a vector's
// component at fault at the component), as JSON Schema validators point at
// the path; what is wrong in a Stub's text at its "source", with the line of
// the text.
TEST(LumoFindings, MistakesInAMemberAreAtThatMember) {
    auto with = [](const std::string& entry) {
        return Production(R"("Clip Length": {"default": 16})", "Floats To Vec3", ",\n" + entry);
    };
    std::string noMovie = Production();
    noMovie.erase(noMovie.find(R"(, "movie": {"connect": 20})"), 26);
    struct Case {
        const char* label;
        std::string document;
        const char* at;  // where in the document the finding points
        int status;
        const char* finding;  // after "FILE:LINE:COLUMN: ", once
    } cases[] = {
        {"a value that is no number", with(R"({"node": "Float", "id": 30, "name": "speed", "value": "fast"})"),
         R"("value": "fast")", 1,
         "error: node 30 \"speed\" (Float): member \"value\" is missing or not a number; the value stays 0 "
         "[bad-value]"},
        {"a vector value's component", with(R"({"node": "Vec3", "id": 31, "value": {"x": 1, "y": "2", "z": 3}})"),
         R"("y": "2")", 1,
         "error: node 31 (Vec3): member \"value\" is missing or not a vector object with numbers x, y, z; the value "
         "stays zero [bad-value]"},
        {"a value that is missing", with(R"({"node": "Float", "id": 30, "name": "speed"})"),
         R"("node": "Float", "id": 30)", 1, "error: node 30 \"speed\" (Float): member \"value\" is missing"},
        {"a default of another type",
         with(R"({"node": "Floats To Vec3", "id": 32, "slots": {"X": {"default": "one"}, "Y": {"default": 0}, "Z": {"default": 0}}})"),
         R"("default": "one")", 1,
         "error: node 32 (Floats To Vec3): slot \"X\": \"default\" is not a number; ignored [bad-default]"},
        {"a vector default without z",
         with(R"({"node": "Drawable", "id": 33, "slots": {"Rotate": {"default": {"x": 0, "y": 0}}}})"),
         R"("default": {"x": 0, "y": 0})", 1,
         "error: node 33 (Drawable): slot \"Rotate\": \"default\" is not a vector object with x, y, z; ignored "
         "[bad-default]"},
        {"a spline key's time",
         with(R"({"node": "Float Spline", "id": 34, "base": [{"time": "0", "value": 1, "autotangent": true, "breakpoint": false, "linear": false}]})"),
         R"("time": "0")", 1,
         "error: node 34 (Float Spline): key 0 of \"base\" needs numbers \"time\" and \"value\"; skipped "
         "[bad-spline-key]"},
        {"a spline key's flag",
         with(R"({"node": "Float Spline", "id": 34, "base": [{"time": 0, "value": 1, "autotangent": true, "breakpoint": false, "linear": 0}]})"),
         R"("linear": 0)", 1,
         "error: node 34 (Float Spline): key 0 of \"base\": \"linear\" is missing or not a boolean; taken as false "
         "[bad-spline-key]"},
        {"a slot's ghost flag",
         with(R"({"node": "Floats To Vec3", "id": 35, "slots": {"X": {"ghost": "yes", "default": 0}, "Y": {"default": 0}, "Z": {"default": 0}}})"),
         R"("ghost": "yes")", 1,
         "error: node 35 (Floats To Vec3): slot \"X\": \"ghost\" is not a boolean; taken as false [bad-member]"},
        {"a position", with(R"({"node": "Float", "id": 36, "value": 1, "position": {"x": 10, "y": "top"}})"),
         R"("y": "top")", 1,
         "error: node 36 (Float): member \"position\" needs numbers \"x\" and \"y\"; ignored [bad-member]"},
        {"a mesh's vertices",
         with(R"({"node": "Static Mesh", "id": 37, "format": 1, "vertexcount": 1, "vertices": [0, 0]})"),
         R"("vertices")", 1,
         "error: node 37 (Static Mesh): member \"vertices\" holds 2 numbers, 3 needed for 1 vertices of 3 floats; "
         "no mesh. [bad-mesh]"},
        {"a texture's pixels",
         with(R"({"node": "Texture", "id": 38, "width": 2, "height": 1, "type": "RGBA8", "base64": "AAAA"})"),
         R"("base64")", 1,
         "error: node 38 (Texture): member \"base64\" holds 3 bytes, 8 needed for 2 x 1 RGBA8; the rest is zero. "
         "[bad-texture]"},
        {"a stub's metadata line",
         with(R"({"node": "Stub", "id": 39, "name": "glow", "source": ":name \"t/glow\"\n:returns vec4\n:param float\nSHADER\n{\n  return vec4(1.0);\n}\n"})"),
         R"("source")", 1,
         "error: node 39 \"glow\" (Stub): line 3 of its stub text: "},
        {"a stub's global uniform",
         with(R"({"node": "Stub", "id": 39, "name": "glow", "source": ":name \"t/glow\"\n:returns vec4\n:global float gTme\nSHADER\n{\n  return vec4(1.0);\n}\n"})"),
         R"("source")", 1,
         "error: node 39 \"glow\" (Stub): line 3 of its stub text: no global uniform \"gTme\"; did you mean "
         "\"gTime\"? [unknown-global]"},
        {"a stub without a name",
         with(R"({"node": "Stub", "id": 39, "source": ":returns vec4\nSHADER\n{\n  return vec4(1.0);\n}\n"})"),
         R"("source")", 1, "error: node 39 (Stub): Shader stub has no name. [stub-metadata]"},
        {"a stub without its text", with(R"({"node": "Stub", "id": 40, "name": "empty"})"),
         R"("node": "Stub", "id": 40)", 1,
         "error: node 40 \"empty\" (Stub): member \"source\" is missing or not a string; the stub is empty "
         "[stub-source]"},
        {"a document without a movie", noMovie, R"("node": "Document")", 0,
         "warning: node 1 (Document): slot \"movie\" holds no Movie node: the document's clips never play; connect a "
         "\"Movie\" node whose \"clips\" hold them [nothing-plays]"},
        {"a movie without clips", with(R"({"node": "Movie", "id": 41, "slots": {"clips": {"connect": []}}})"),
         R"("clips": {"connect": []})", 0,
         "warning: node 41 (Movie): the movie has no clips: there is nothing to play; connect \"Clip\" nodes to its "
         "\"clips\" [nothing-plays]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = Write("member", c.document);
        LumoToolResult r = RunLumo("validate " + kStubs + path, LumoOutput::Both);
        EXPECT_EQ(r.status, c.status) << r.out;
        const std::string expected = path + ":" + PlaceOf(c.document, c.at) + ": " + c.finding;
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
    // Two materials: each builds its program from that stub, and the error
    // is said once.
    std::string document = Production(R"("Clip Length": {"default": 16})", "Floats To Vec3",
                                      ",\n{\"node\": \"Solid Material\", \"id\": 15},\n"
                                      "{\"node\": \"Solid Material\", \"id\": 16, \"name\": \"spare\"}");
    const std::string mesh = R"("Mesh": {"connect": 4})";
    document.replace(document.find(mesh), mesh.size(), std::string(mesh) + R"(, "Material": {"connect": 15})");
    const std::string graph = R"("nodes": {"connect": [20]})";
    document.replace(document.find(graph), graph.size(), R"("nodes": {"connect": [20, 16]})");
    r = RunLumo("validate --stubs " + library.string() + "/ " + Write("library", document), LumoOutput::Both);
    EXPECT_EQ(r.status, 1) << r.out;
    const std::string error = fragment.string() + ":" + std::to_string(line + 2) + ": error: ";
    const size_t at = r.out.find(error);
    EXPECT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(error, at + 1), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(", 1 errors, "), std::string::npos) << r.out;
}

// What `lumo render` meets while it prepares and draws the movie (a program
// that does not compile) is placed as validate places it: at the node, with
// the line of the stub's text; a material's program at the material.
TEST(LumoFindings, RenderPlacesWhatItMeetsAtItsNodes) {
    const std::filesystem::path frames = std::filesystem::path(testing::TempDir()) / "findings-render";
    std::filesystem::create_directories(frames);
    const std::string document = OverlayDocument("GBufferTargetA = vec4(undeclaredName);");
    const std::string path = Write("render", document);
    // The fragment stub is node 4's text.
    const std::string at = PlaceOf(document, R"("source")", R"("id": 4)");
    const std::string line = at.substr(0, at.find(':'));
    const std::string column = at.substr(at.find(':') + 1);
    for (const std::string format : {"text", "json"}) {
        SCOPED_TRACE(format);
        LumoToolResult r = RunLumo("render --format " + format + " " + kStubs + "--size 32x18 --at 0 --out " +
                                       frames.string() + " " + path,
                                   LumoOutput::Both);
        EXPECT_EQ(r.status, 1) << r.out;
        if (format == "text") {
            EXPECT_NE(r.out.find(path + ":" + at + ": error: node 4 (Stub): line 6 of its stub text: "),
                      std::string::npos)
                << r.out;
        } else {
            EXPECT_NE(r.out.find("\"code\":\"shader-compile\",\"file\":\"" + path + "\",\"line\":" + line +
                                 ",\"column\":" + column + ",\"node\":{\"id\":4,\"name\":\"\",\"class\":\"Stub\"}"),
                      std::string::npos)
                << r.out;
        }
    }
}

TEST(LumoFindings, JsonFormatIsOneArrayOnStandardOutput) {
    LumoToolResult r =
        RunLumo("validate --format json " + kStubs + Write("json", Production(R"("Clip Lenght": {"default": 16})")));
    EXPECT_EQ(r.status, 1) << r.out;
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.front(), '[') << r.out;
    EXPECT_NE(r.out.find("\"severity\":\"error\",\"code\":\"unknown-slot\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"line\":8,\"column\":110,\"node\":{\"id\":10,\"name\":\"intro\",\"class\":"
                         "\"Clip\"},\"slot\":\"Clip Lenght\""),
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

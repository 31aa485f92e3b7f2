// The manual's page on lumo's messages (docs/reference/messages.md, made
// from the table in core/DiagnosticCodes.cpp) shows one example line for
// every code: each is a line lumo prints for a small production here, run
// in a folder of its own where the document is demo.lumo and the stub
// library engine/main/, as an author's production folder is. A code that no
// run here can make is listed with the reason, so that a new code of the
// table gets an example that is run, or a reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/DiagnosticCodes.h"
#include "tests/support/LumoToolRun.h"
#include "tests/support/FileBytes.h"

namespace {

namespace fs = std::filesystem;

// `text` with the first `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Runs lumo with `arguments` in `folder`; both streams.
LumoToolResult RunLumoIn(const fs::path& folder, const std::string& arguments) {
    return RunShell("cd '" + folder.string() + "' && " + LUMO_TOOL_PATH + " " + arguments + " 2>&1");
}

// Production() with one more entry, on line 10.
std::string With(const std::string& entry) {
    return Production(R"("Clip Length": {"default": 16})", "Floats To Vec3", ",\n" + entry);
}

// The three booleans every spline key has.
constexpr const char* kKeyFlags = R"("autotangent": false, "breakpoint": false, "linear": false)";

// The Solid Material's fragment stub of the library in `folder`, with a
// statement that does not compile as the first line of its code.
void BreakSolidFragment(const fs::path& folder) {
    const fs::path fragment = folder / "engine/main/material/solid/solidPass-fragment.shader";
    std::string text = FileBytes(fragment);
    const size_t body = text.find("SHADER\n{\n");
    ASSERT_NE(body, std::string::npos);
    text.insert(body + 9, "  float broken = 1.0 +;\n");
    WriteText(fragment, text);
}

// The overlay's fragment stub as a file of the library in `folder`:
// "mine/flat", whose code is `body`.
void WriteFlatStub(const fs::path& folder, const std::string& body) {
    WriteText(folder / "engine/main/mine/flat.shader",
              ":name \"mine/flat\"\n:output vec4 GBufferTargetA\n\nSHADER\n{\n  " + body + "\n}\n");
}

struct Example {
    const char* code;
    std::string document;  // demo.lumo; none when empty
    std::string arguments = "validate demo.lumo";
    // What the folder holds besides (its library is a copy of the project's).
    std::function<void(const fs::path&)> prepare = {};
};

std::vector<Example> Examples() {
    const std::string clean = Production();
    const std::string noMovie = Replaced(clean, R"(, "movie": {"connect": 20})", "");
    // The overlay's fragment stub with a misspelt keyword and a parameter
    // its code and the document use.
    std::string parm = Replaced(OverlayDocument("GBufferTargetA = vec4(sin(speed));"),
                                R"(:output vec4 GBufferTargetA\n)", R"(:output vec4 GBufferTargetA\n:parm float speed\n)");
    parm = Replaced(parm, R"({"node": "Stub", "id": 4, )", R"({"node": "Stub", "id": 4, "slots": {"speed": {"default": 1}}, )");
    // A Texture one pixel wider than OpenGL holds here (llvmpipe: 16384),
    // with all its pixels: 16385 x 1 RGBA8 is 65540 bytes.
    const std::string wide = std::string(21846 * 4, 'A') + "AAA=";
    // The cube drawn with a Solid Material (node 15, line 10).
    const std::string material =
        Replaced(With(R"({"node": "Solid Material", "id": 15})"), R"("Mesh": {"connect": 4})",
                 R"("Mesh": {"connect": 4}, "Material": {"connect": 15})");
    // Ghost "outer" copies what "top" is made from, ghost "inner" among it.
    const std::string ghosts = Production(
        R"("Clip Length": {"default": 16})", "Floats To Vec3",
        ",\n" R"({"node": "Float To Float", "id": 40, "name": "source", "slots": {"X": {"ghost": true, "default": 0}}},)"
        "\n" R"({"node": "Float", "id": 43, "value": 4},)"
        "\n" R"({"node": "Float To Float", "id": 42, "name": "feeder", "slots": {"X": {"ghost": true, "connect": 43, "default": 0}}},)"
        "\n" R"({"node": "ghost", "id": 41, "name": "inner", "slots": {"Original": {"connect": 40}, "X": {"connect": 42}}},)"
        "\n" R"({"node": "Float To Float", "id": 44, "name": "top", "slots": {"X": {"connect": 41, "default": 0}}},)"
        "\n" R"({"node": "ghost", "id": 45, "name": "outer", "slots": {"Original": {"connect": 44}}})");
    // A short movie: 2 beats.
    const std::string shortMovie = Production(R"("Clip Length": {"default": 2})");
    return {
        // The document's JSON and its entries.
        {"json-syntax", "{\"nodes\": [\n  {\"node\": \"Float\" \"id\": 3}\n]}\n"},
        {"not-utf8", With("{\"node\": \"Float\", \"id\": 30, \"name\": \"sp\xff" "ed\", \"value\": 1}")},
        {"no-nodes", "{\"node\": [\n]}\n"},
        {"no-document", "{\"nodes\": [\n{\"node\": \"Float\", \"id\": 1, \"value\": 1}\n]}\n"},
        {"bad-entry", With(R"({"node": "Float", "name": "speed", "value": 1})")},
        {"duplicate-id", With(R"({"node": "Float", "id": 30, "name": "a", "value": 1},)" "\n"
                              R"({"node": "Float", "id": 30, "name": "b", "value": 2})")},
        {"unknown-class", Production(R"("Clip Length": {"default": 16})", "Floats To Vec")},
        {"unknown-slot", Production(R"("Clip Lenght": {"default": 16})")},
        {"multi-single-mismatch", Replaced(clean, R"("nodes": {"connect": [20]})", R"("nodes": {"connect": 20})")},
        {"bad-member", With(R"({"node": "Float", "id": 7, "name": "speed", "value": 1, "position": {"x": 10, "y": "top"}})")},
        {"bad-value", With(R"({"node": "Float", "id": 7, "name": "speed", "value": "fast"})")},
        {"bad-default", Replaced(clean, R"("default": {"x": 0, "y": 0, "z": 0})", R"("default": {"x": 0, "y": 0})")},
        {"bad-spline-key", With(std::string(R"({"node": "Float Spline", "id": 12, "name": "fade", "base": [{"time": 0, "value": 0, )") +
                                kKeyFlags + R"(}, {"time": 4, "value": "1", )" + kKeyFlags + "}]}")},
        {"bad-texture", With(R"({"node": "Texture", "id": 17, "name": "logo", "width": 2, "height": 1, "type": "RGBA8", "base64": "AAAA"})")},
        {"bad-mesh", With(R"({"node": "Static Mesh", "id": 18, "name": "rock", "format": 1, "vertexcount": 3, "vertices": [0, 0, 0, 1, 0, 0, 0, 1]})")},
        {"stub-source", With(R"({"node": "Stub", "id": 36, "name": "glow"})")},
        {"missing-default", With(R"({"node": "MAdd", "id": 5, "slots": {"A": {"default": 2}, "B": {}, "C": {"default": 0}}})")},
        // Connections.
        {"no-such-node", With(R"({"node": "Drawable", "id": 3, "slots": {"Mesh": {"connect": 99}}})")},
        {"skipped-node", Production(R"("Clip Length": {"default": 16})", "Floats To Vec")},
        {"cycle", With(R"({"node": "Float To Float", "id": 8, "name": "a", "slots": {"X": {"connect": 9, "default": 0}}},)" "\n"
                       R"({"node": "Float To Float", "id": 9, "name": "b", "slots": {"X": {"connect": 8, "default": 0}}})")},
        {"connection-dropped", With(R"({"node": "Drawable", "id": 12, "slots": {"Mesh": {"connect": 24}}})")},
        // Stubs and the programs built from them.
        {"unknown-global", With(R"({"node": "Stub", "id": 36, "name": "glow", "source": ":name \"mine/glow\"\n:returns vec4\n:global float gTme\nSHADER\n{\n  return vec4(1.0);\n}\n"})")},
        // A Stub node's code and a library file's (the Solid Material's):
        // the page's opening lines show both.
        {"shader-compile",
         OverlayDocument("GBufferTargetA = vec4(1.0) +;", true, ",\n  {\"node\": \"Solid Material\", \"id\": 8}", ", 8"),
         "validate demo.lumo", BreakSolidFragment},
        // The compiler's warnings are read when it refuses the program.
        {"shader-warning", OverlayDocument("float x;\\n  GBufferTargetA = vec4(x);\\n  int n = 1.5;")},
        {"pass-build", OverlayDocument("GBufferTargetA = vec4(1.0);", false)},
        {"unfed-parameter", With(R"({"node": "Stub", "id": 14, "name": "beat", "source": ":name \"t/beat\"\n:returns vec4\n:param float decay\n:param float rate\nSHADER\n{\n  return vec4(decay * rate);\n}\n", "slots": {"rate": {"default": 1}}})")},
        {"no-stub-folder", clean, "validate --stubs no-such-folder demo.lumo"},
        {"stub-copy", Replaced(OverlayDocument("GBufferTargetA = vec4(1.0);"), "test/flat", "mine/flat"),
         "validate demo.lumo", [](const fs::path& folder) { WriteFlatStub(folder, "GBufferTargetA = vec4(0.5);"); }},
        {"stub-metadata", parm},
        // What follows from the missing library is shown with -v only.
        {"no-shadow-pass", material, "-v validate --stubs no-such-folder demo.lumo"},
        {"missing-stub", OverlayDocument("GBufferTargetA = vec4(1.0);"), "validate demo.lumo",
         [](const fs::path& folder) { fs::remove(folder / "engine/main/uber.shader"); }},
        // The movie, its clips and cameras, its music.
        {"empty-clip", Production(R"("Clip Length": {"default": 0})")},
        {"clip-start", Replaced(clean, R"("Start time": {"default": 0})", R"("Start time": {"default": -4})")},
        {"unreached-clip", With(R"({"node": "Clip", "id": 11, "slots": {"scene": {"connect": 9}, "Start time": {"default": 16}, )"
                                R"("Clip Length": {"default": 4}, "Clear color buffer": {"default": 1}}})")},
        // The sample's music lasts 72.2 s: beat 162 at 135 BPM.
        {"past-music", Replaced(clean, R"("Start time": {"default": 0})", R"("Start time": {"default": 200})"),
         "validate demo.lumo",
         [](const fs::path& folder) { fs::copy_file(fs::path(LUMO_SOURCE_DIR) / "demo/demo.mp3", folder / "demo.mp3"); }},
        {"bad-camera", With(R"({"node": "Camera", "id": 31, "slots": {"Near Z": {"default": 10}, "Far Z": {"default": 10}}})")},
        {"nothing-plays", noMovie},
        {"spline-key-order", With(std::string(R"({"node": "Float Spline", "id": 12, "name": "fade", "base": [{"time": 4, "value": 1, )") +
                                  kKeyFlags + R"(}, {"time": 0, "value": 0, )" + kKeyFlags + "}]}")},
        {"no-tempo", Replaced(clean, R"({"node": "Properties", "id": 21})",
                              R"({"node": "Properties", "id": 21, "slots": {"BPM": {"default": 0}}})")},
        {"bad-music", clean, "validate demo.lumo",
         [](const fs::path& folder) { WriteText(folder / "demo.mp3", "This is not music.\n"); }},
        {"no-movie", noMovie, "render --size 32x18 --at 0 demo.lumo"},
        // Files, OpenGL and what the commands are asked for.
        {"unreadable-file", "", "validate demo.lumo"},
        // In the graph, so that validate makes its texture.
        {"opengl", Replaced(With(R"({"node": "Texture", "id": 17, "name": "logo", "width": 16385, "height": 1, "type": "RGBA8", "base64": ")" +
                                 wide + R"("})"),
                            R"("nodes": {"connect": [20]})", R"("nodes": {"connect": [20, 17]})")},
        {"silent-video", shortMovie, "render --size 32x18 --fps 2 --video demo.mp4 demo.lumo"},
        {"cannot-write", shortMovie, "render --size 32x18 --at 0 --out frames demo.lumo",
         [](const fs::path& folder) { WriteText(folder / "frames", "a file where the folder would be\n"); }},
        {"segment-mismatch", shortMovie, "concat --out out.mp4 a.mp4 b.mp4",
         [](const fs::path& folder) {
             for (const char* segment : {"--size 32x18 --fps 2 --frames 0-1 --video a.mp4",
                                         "--size 64x36 --fps 2 --frames 0-1 --video b.mp4"})
                 ASSERT_EQ(RunLumoIn(folder, std::string("render ") + segment + " demo.lumo").status, 0) << segment;
         }},
        {"frame-range", shortMovie, "render --fps 60 --frames 2400-2400 demo.lumo"},
        {"no-such-name", clean, "eval demo.lumo \"cam orbt\" 0"},
        {"internal-warning", ghosts},
    };
}

// What `lumo play` says is checked where it plays (LumoPlayTests.cpp).
const char* const kCheckedWhilePlaying[] = {"shadowed-stub", "no-sound", "black-loading-screen"};

// The codes no run can make on purpose, and why.
struct Unmade {
    const char* code;
    const char* why;
};
const Unmade kUnmade[] = {
    {"internal", "a fault of lumo itself (an allocation that fails, the engine used before it started), which no "
                 "document or command line causes"},
};

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The example lines of the page's opening, after "as compilers do:".
std::vector<std::string> OpeningExamples() {
    const std::string page = FileBytes(fs::path(LUMO_SOURCE_DIR) / "docs/reference/messages.md");
    std::vector<std::string> lines;
    const size_t start = page.find("as compilers do:\n\n");
    if (start == std::string::npos) return lines;
    std::istringstream in(page.substr(start + 18));
    for (std::string line; std::getline(in, line) && line.rfind("    ", 0) == 0;) lines.push_back(line.substr(4));
    return lines;
}

// Runs `example` in a folder of its own; the lines lumo printed.
std::vector<std::string> RunExample(const Example& example) {
    const fs::path folder = fs::path(testing::TempDir()) / "message-examples" / example.code;
    fs::remove_all(folder);
    fs::create_directories(folder / "engine");
    fs::copy(fs::path(LUMO_SOURCE_DIR) / "engine/main", folder / "engine/main", fs::copy_options::recursive);
    if (!example.document.empty()) WriteText(folder / "demo.lumo", example.document);
    if (example.prepare) example.prepare(folder);
    return LinesOf(RunLumoIn(folder, example.arguments).out);
}

// A failing case names its code.
void PrintTo(const Example& example, std::ostream* out) { *out << example.code; }

class LumoMessageExample : public testing::TestWithParam<Example> {};

TEST_P(LumoMessageExample, PrintsTheExampleOfItsCode) {
    const Example& example = GetParam();
    const DiagnosticCode* row = DiagnosticCodes::Find(example.code);
    ASSERT_NE(row, nullptr) << example.code << " is not a code of the table";
    const std::string tail = std::string(" [") + example.code + "]";
    const std::string expected = row->example + tail;
    bool found = false;
    std::string sameCode, all;  // what was printed with this code, and everything
    for (const std::string& line : RunExample(example)) {
        found = found || line == expected;
        if (line.size() > tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
            sameCode += "  " + line + "\n";
        all += line + "\n";
    }
    EXPECT_TRUE(found) << "lumo " << example.arguments << "\nexpected: " << expected << "\nprinted with its code:\n"
                       << sameCode << "all it printed:\n" << all;
}

INSTANTIATE_TEST_SUITE_P(Codes, LumoMessageExample, testing::ValuesIn(Examples()),
                         [](const testing::TestParamInfo<Example>& param) {
                             std::string name = param.param.code;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The page's opening shows an unknown slot and the compiler's errors in a
// Stub node and in a library file: lines of those codes' runs.
TEST(LumoMessageExamples, ThePagesOpeningLinesArePrinted) {
    std::set<std::string> printed;
    for (const Example& example : Examples()) {
        if (std::strcmp(example.code, "unknown-slot") != 0 && std::strcmp(example.code, "shader-compile") != 0)
            continue;
        for (const std::string& line : RunExample(example)) printed.insert(line);
    }
    const std::vector<std::string> opening = OpeningExamples();
    EXPECT_EQ(opening.size(), 3u);
    for (const std::string& line : opening) EXPECT_EQ(printed.count(line), 1u) << "not printed: " << line;
}

// Every code of the table is run above, while playing, or listed with why
// not; and each only once.
TEST(LumoMessageExamples, EveryCodeIsRunOrListed) {
    std::multiset<std::string> covered;
    for (const Example& example : Examples()) covered.insert(example.code);
    for (const char* code : kCheckedWhilePlaying) covered.insert(code);
    for (const Unmade& unmade : kUnmade) {
        EXPECT_NE(std::string(unmade.why), "") << unmade.code;
        covered.insert(unmade.code);
    }
    size_t count = 0;
    const DiagnosticCode* table = DiagnosticCodes::Table(count);
    std::set<std::string> codes;
    for (size_t i = 0; i < count; ++i) {
        codes.insert(table[i].code);
        EXPECT_EQ(covered.count(table[i].code), 1u)
            << table[i].code << ": give it an example run here, or say why no run makes it";
    }
    for (const std::string& code : covered) EXPECT_EQ(codes.count(code), 1u) << code << " is not a code of the table";
}

}  // namespace

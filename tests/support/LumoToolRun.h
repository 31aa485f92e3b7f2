// Runs the built lumo tool (LUMO_TOOL_PATH) through the shell and collects
// its exit status and what it printed, for tests of what an author sees.
//
//   LumoToolResult r = RunLumo("validate " + WriteTempDocument("clean", text));
//   EXPECT_EQ(r.status, 0) << r.out;
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#ifndef LUMO_TOOL_PATH
#error "LUMO_TOOL_PATH names the lumo binary under test"
#endif

struct LumoToolResult {
    int status = -1;  // the exit status; -1 when it did not exit by itself
    std::string out;
};

enum class LumoOutput { StandardOutput, Both };

// Runs `command` through the shell; collects its exit status and standard
// output (its redirections decide what else).
inline LumoToolResult RunShell(const std::string& command) {
    LumoToolResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
    const int raw = pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

// `arguments` go to the shell as they are. Standard error is dropped unless
// `output` asks for both streams (then interleaved as printed).
inline LumoToolResult RunLumo(const std::string& arguments, LumoOutput output = LumoOutput::StandardOutput) {
    return RunShell(std::string(LUMO_TOOL_PATH) + " " + arguments +
                    (output == LumoOutput::Both ? " 2>&1" : " 2>/dev/null"));
}

// Writes `text` to "lumo-NAME.lumo" in the test's temporary folder and returns its path.
// The project's stub library, as an option of a lumo command line (with a
// space on either side).
inline const std::string kStubs = std::string(" --stubs ") + LUMO_SOURCE_DIR + "/engine/main/ ";

inline std::string WriteTempDocument(const std::string& name, const std::string& text) {
    const std::string path = testing::TempDir() + "lumo-" + name + ".lumo";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// A document with one pass "overlay" (vertex stub "test/quad", fragment stub
// "test/flat" whose code is `body`) and a movie of one clip, 1 time unit
// long, that clears the screen, at the default tempo (a "Properties" node,
// id 90). The pass takes its fragment stub only when
// `connectFragment`; `extraNodes` are more nodes (ids from 8 on), listed in
// the graph.
inline std::string OverlayDocument(const std::string& body, bool connectFragment = true,
                                   const std::string& extraNodes = "", const std::string& extraIds = "") {
    return std::string(R"({"nodes": [
  {"node": "Document", "id": 1, "slots": {"graphs": {"connect": [2]}, "movie": {"connect": 7}, "properties": {"connect": 90}}},
  {"node": "Graph", "id": 2, "name": "main", "slots": {"nodes": {"connect": [3, 4, 5, 6, 7)") +
           extraIds + R"(]}}},
  {"node": "Stub", "id": 3, "source": ":name \"test/quad\"\n:input vec3 aPosition\n\nSHADER\n{\n  gl_Position = vec4(aPosition, 1.0);\n}\n"},
  {"node": "Stub", "id": 4, "source": ":name \"test/flat\"\n:output vec4 GBufferTargetA\n\nSHADER\n{\n  )" +
           body + R"(\n}\n"},
  {"node": "Pass", "id": 5, "name": "overlay", "slots": {"Vertex shader": {"connect": 3})" +
           (connectFragment ? R"(, "Fragment shader": {"connect": 4})" : "") + R"(}},
  {"node": "Clip", "id": 6, "slots": {"Start time": {"default": 0}, "Clip Length": {"default": 1},
    "Clear color buffer": {"default": 1}, "Clear depth buffer": {"default": 1}}},
  {"node": "Movie", "id": 7, "slots": {"clips": {"connect": [6]}}}, {"node": "Properties", "id": 90})" +
           extraNodes + R"(
]})";
}

// A small whole document, one node an entry per line: node 10 (line 8) is
// the clip "intro", node 24 (line 6) "cam orbit"; `extra` is more entries
// after the last (from line 10 on, each with its leading ",\n").
inline std::string Production(const std::string& clipSlots = R"("Clip Length": {"default": 16})",
                              const std::string& orbitClass = "Floats To Vec3", const std::string& extra = "") {
    return std::string(R"({"nodes": [
{"node": "Document", "id": 1, "slots": {"graphs": {"connect": [2]}, "movie": {"connect": 20}, "properties": {"connect": 21}}},
{"node": "Graph", "id": 2, "slots": {"nodes": {"connect": [20]}}},
{"node": "Cube", "id": 4, "slots": {"SizeX": {"default": 1}, "SizeY": {"default": 1}, "SizeZ": {"default": 1}}},
{"node": "Drawable", "id": 6, "name": "cube", "slots": {"Mesh": {"connect": 4}, "Rotate": {"connect": 24, "default": {"x": 0, "y": 0, "z": 0}}}},
{"node": ")") + orbitClass + R"(", "id": 24, "name": "cam orbit", "slots": {"X": {"default": 0}, "Y": {"default": 0}, "Z": {"default": 0}}},
{"node": "Scene", "id": 9, "slots": {"Drawables": {"connect": [6]}}},
{"node": "Clip", "id": 10, "name": "intro", "slots": {"scene": {"connect": 9}, "Start time": {"default": 0}, )" +
           clipSlots + R"(, "Track": {"default": 0}, "Clear color buffer": {"default": 1}, "Clear depth buffer": {"default": 1}}},
{"node": "Movie", "id": 20, "slots": {"clips": {"connect": [10]}}}, {"node": "Properties", "id": 21})" + extra + "\n]}\n";
}

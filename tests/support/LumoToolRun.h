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

// `arguments` go to the shell as they are. Standard error is dropped unless
// `output` asks for both streams (then interleaved as printed).
inline LumoToolResult RunLumo(const std::string& arguments, LumoOutput output = LumoOutput::StandardOutput) {
    LumoToolResult result;
    const std::string command = std::string(LUMO_TOOL_PATH) + " " + arguments +
                                (output == LumoOutput::Both ? " 2>&1" : " 2>/dev/null");
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
    const int raw = pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

// Writes `text` to "lumo-NAME.lumo" in the test's temporary folder and returns its path.
inline std::string WriteTempDocument(const std::string& name, const std::string& text) {
    const std::string path = testing::TempDir() + "lumo-" + name + ".lumo";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Checks what lumo wrote as JSON with Python's json module, which refuses
// anything but one strict JSON value in UTF-8:
//
//   EXPECT_TRUE(JsonHolds(r.out, "v['frames'] == 3")) << r.out;
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/LumoToolRun.h"

// Whether `text` parses as one JSON value and `condition`, a Python
// expression on the value `v`, holds for it.
inline bool JsonHolds(const std::string& text, const std::string& condition = "True") {
    static int runs = 0;
    const std::filesystem::path folder = testing::TempDir();
    const std::string stem = "json-check-" + std::to_string(getpid()) + "-" + std::to_string(++runs);
    const std::filesystem::path data = folder / (stem + ".json");
    const std::filesystem::path script = folder / (stem + ".py");
    std::ofstream(data, std::ios::binary) << text;
    std::ofstream(script) << "import json, sys\n"
                             "v = json.loads(open(sys.argv[1], 'rb').read())\n"
                             "sys.exit(0 if (" << condition << ") else 1)\n";
    const LumoToolResult r = RunShell("python3 '" + script.string() + "' '" + data.string() + "' 2>/dev/null");
    std::filesystem::remove(data);
    std::filesystem::remove(script);
    return r.status == 0;
}

// The rules every lumo command reads its arguments by: what is a usage
// error (status 64, what was wrong and the usage on standard error, nothing
// on standard output), where "--" ends the options and where "--help" is
// help rather than a value.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/LumoToolRun.h"

namespace {

constexpr int kUsage = 64;

// A document with one float node "half", for the lines that get past the
// parser.
const char* const kFloatDocument = R"({"nodes": [
  {"node": "Document", "id": 1, "slots": {"graphs": {"connect": [2]}}},
  {"node": "Graph", "id": 2, "name": "main", "slots": {"nodes": {"connect": [3]}}},
  {"node": "Float", "id": 3, "name": "half", "value": 0.5}
]})";

// Standard error alone (standard output dropped).
LumoToolResult RunLumoErrors(const std::string& arguments) {
    return RunShell(std::string(LUMO_TOOL_PATH) + " " + arguments + " 2>&1 >/dev/null");
}

TEST(LumoCommandLine, EveryCommandRefusesAMalformedLineWithTheUsage) {
    struct Case {
        const char* arguments;
        const char* says;  // on standard error, before the usage
    } cases[] = {
        // An unknown option, wherever it stands, is not taken for a file.
        {"validate --no-such-option x.lumo", "unknown option --no-such-option"},
        {"validate x.lumo --no-such-option", "unknown option --no-such-option"},
        {"eval --no-such-option x.lumo half", "unknown option --no-such-option"},
        {"shaders --stub x x.lumo", "unknown option --stub"},
        {"render x.lumo --frobnicate", "unknown option --frobnicate"},
        {"concat --out o.mp4 -x a.mp4", "unknown option -x"},
        {"graph --size 8x8 x.lumo", "unknown option --size"},
        {"play --fps 30", "unknown option --fps"},
        {"reference --builtin", "unknown option --builtin"},
        // A value missing at the end of the line.
        {"validate x.lumo --stubs", "--stubs needs a value (DIR)"},
        {"render x.lumo --size", "--size needs a value (WxH)"},
        {"graph x.lumo --out", "--out needs a value (FILE)"},
        {"play --loop", "--loop needs a value (A-B)"},
        // Numbers that are not finite, or beyond what a float holds.
        {"eval x.lumo half nan", "not a time: nan"},
        {"eval x.lumo half 1 inf", "not a time: inf"},
        {"eval x.lumo half -inf", "unknown option -inf"},  // a dash, then no digit
        {"eval x.lumo half 1e999", "not a time: 1e999"},
        {"eval x.lumo half 1e300", "not a time: 1e300"},
        {"eval x.lumo half 2beats", "not a time: 2beats"},
        {"render x.lumo --at 1,nan", "not a list of times from 0 on: 1,nan"},
        {"render x.lumo --step inf", "not a step above 0: inf"},
        {"render x.lumo --fps nan", "not a frame rate above 0 and up to 1000: nan"},
        {"play --from 1e999", "not a beat from 0 on: 1e999"},
        {"play --loop 0-inf", "not a range of beats A-B (from 0, A before B): 0-inf"},
        {"play --loop nan-4", "not a range of beats"},
        // Sizes and whole numbers out of range or not whole.
        {"render x.lumo --size 4096x4097", "not a size from 1x1 to 4096x4096: 4096x4097"},
        {"play --size 0x720", "not a size from 1x1 to 4096x4096: 0x720"},
        {"play --size 1280", "not a size"},
        {"render x.lumo --preroll 1.5", "not a number of frames from 0 to 1000000, auto or auto:N: 1.5"},
        {"render x.lumo --crf 99999999999999999999", "not a CRF from 0 to 51"},
        {"render x.lumo --frames 0-99999999999999999999", "not a range of frames"},
        // Options that exclude each other, operands missing or too many.
        {"play --window --full", "--window and --full exclude each other"},
        {"validate", "missing FILE"},
        {"eval x.lumo", "missing NAME"},
        {"concat --out o.mp4", "missing SEGMENT.mp4"},
        {"validate a.lumo b.lumo", "unexpected argument b.lumo"},
        {"play a b", "unexpected argument b"},
    };
    for (const Case& c : cases) {
        const std::string command = std::string(c.arguments).substr(0, std::string(c.arguments).find(' '));
        const LumoToolResult errors = RunLumoErrors(c.arguments);
        EXPECT_EQ(errors.status, kUsage) << c.arguments << ":\n" << errors.out;
        EXPECT_EQ(errors.out.rfind(std::string("lumo: ") + c.says, 0), 0u) << c.arguments << ":\n" << errors.out;
        EXPECT_NE(errors.out.find("usage: lumo " + command + " "), std::string::npos) << c.arguments;
        EXPECT_EQ(RunLumo(c.arguments).out, "") << c.arguments;
    }
}

// After "--" everything is an operand, "--help" and dashes included; a
// negative number is an operand without it; "--help" as an option's value
// is that value.
TEST(LumoCommandLine, DoubleDashNegativeNumbersAndHelpAsAValue) {
    const std::string path = WriteTempDocument("command-line", kFloatDocument);
    struct Case {
        std::string arguments;
        int status;
        const char* out;  // standard output starts with it
    } cases[] = {
        {"eval " + path + " half -1 -- -2.5", 0, "-1 0.5\n-2.5 0.5\n"},
        {"eval -- " + path + " half .5", 0, "0.5 0.5\n"},
        {"eval " + path + " -- --help", 1, ""},              // no value node "--help"
        {"validate -- --help", 2, ""},                        // no file "--help"
        {"graph --graph --help " + path, 1, ""},              // no Graph "--help"
        {"render --out --help --help", 0, "usage: lumo render "},  // the second one asks
        {"eval " + path + " half -- 1 -h", kUsage, ""},       // "-h" is a time, and not one
    };
    for (const Case& c : cases) {
        const LumoToolResult r = RunLumo(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments << ":\n" << r.out;
        EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << c.arguments << ":\n" << r.out;
    }
}

}  // namespace

// What a render costs and what it must render first: `lumo render
// --profile` (a Chrome trace of each frame's clips, stages and passes) and
// `--preroll auto` (unseen frames only where a feedback effect carries
// over), on a production whose first frames cost hundreds of times its
// later ones (tests/support/CostProduction.h), and on one that builds on
// earlier frames in each way the engine allows
// (tests/cli/make-carry-production.py).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/CostProduction.h"
#include "tests/support/LumoToolRun.h"
#include "tests/support/FileBytes.h"

namespace fs = std::filesystem;

namespace {

const std::string kSequence = "--size 64x36 --fps 15 ";

// The text of `"key": "..."` or the number of `"key": ...` in one line of a trace.
std::string Field(const std::string& line, const std::string& key) {
    const std::string marker = "\"" + key + "\":";
    size_t at = line.find(marker);
    if (at == std::string::npos) return "";
    at = line.find_first_not_of(' ', at + marker.size());
    if (line[at] == '"') {
        const size_t end = line.find('"', at + 1);
        return line.substr(at + 1, end - at - 1);
    }
    return line.substr(at, line.find_first_of(",}", at) - at);
}

class LumoCost : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = fs::path(testing::TempDir()) / ("lumo-cost-" + std::to_string(getpid()));
        fs::remove_all(folder);
        made = MakeCostProduction(folder / "production");
    }
    static void TearDownTestSuite() { fs::remove_all(folder); }
    void SetUp() override { ASSERT_TRUE(made) << "tests/support/make-cost-production.py failed"; }

    static std::string Document() { return (folder / "production" / "demo.lumo").string(); }

    static inline fs::path folder;
    static inline bool made = false;
};

TEST_F(LumoCost, PrerollsOnlyTheFramesAFeedbackEffectCarriesOver) {
    // The frames from 60 on as one render: before 60 nothing copies to the
    // secondary buffer, so nothing carries over into 60 and none is needed.
    const fs::path whole = folder / "whole";
    LumoToolResult r = RunLumo("render" + kStubs + kSequence + "--frames 60-120 --out " + whole.string() + " " +
                                   Document(),
                               LumoOutput::Both);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("0 frames rendered unseen before them (preroll)\n61 frames"), std::string::npos) << r.out;

    struct Case {
        const char* frames;
        const char* preroll;  // the option; empty: the default
        int unseen;           // the frames rendered before
        bool sameAsWhole;     // the frame equals that of the whole render
    } cases[] = {
        {"60", "", 0, true},                // after the costly frames, which need nothing before
        {"75", "", 0, true},
        {"90", "", 1, true},                // the first frame of feedback copies the one before
        {"110", "", 21, true},              // back to that frame, 89
        {"119", "", 30, true},
        {"120", "", 0, true},               // the end of the movie: no clip plays, the frame is black
        {"110", "--preroll auto", 21, true},
        {"110", "--preroll auto:10", 10, false},  // the trail of 11 frames back is missing
        {"110", "--preroll 0", 0, false},
        {"75", "--preroll 5", 5, true},     // a fixed count, feedback or not
    };
    int run = 0;
    for (const Case& c : cases) {
        const fs::path out = folder / ("single-" + std::to_string(run++));
        r = RunLumo("render" + kStubs + kSequence + "--frames " + c.frames + "-" + c.frames + " " + c.preroll +
                        " --out " + out.string() + " " + Document(),
                    LumoOutput::Both);
        ASSERT_EQ(r.status, 0) << c.frames << " " << c.preroll << "\n" << r.out;
        EXPECT_NE(r.out.find("\n" + std::to_string(c.unseen) + " frames rendered unseen before them (preroll)\n"),
                  std::string::npos)
            << c.frames << " " << c.preroll << "\n" << r.out;
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06d.jpeg", std::atoi(c.frames));
        EXPECT_EQ(FileBytes(out / name) == FileBytes(whole / name), c.sameAsWhole) << c.frames << " " << c.preroll;
    }
}

TEST_F(LumoCost, AutoPrerollFollowsEveryStateAFrameTakesOver) {
    const fs::path production = folder / "carry";
    const std::string script = std::string(LUMO_SOURCE_DIR) + "/tests/cli/make-carry-production.py";
    ASSERT_EQ(std::system(("python3 '" + script + "' '" + production.string() + "'").c_str()), 0);
    const std::string document = (production / "demo.lumo").string();
    const fs::path whole = folder / "carry-whole";
    LumoToolResult r = RunLumo("render" + kStubs + kSequence + "--frames 0-119 --out " + whole.string() + " " +
                                   document,
                               LumoOutput::Both);
    ASSERT_EQ(r.status, 0) << r.out;

    struct Case {
        const char* frame;
        const char* preroll;  // the option; empty: the default (auto)
        int unseen;           // the frames rendered before
        bool sameAsWhole;     // the frame equals that of the whole render
    } cases[] = {
        {"10", "", 0, true},  // cleared: nothing before it shows
        {"40", "", 0, true},
        {"110", "", 0, true},
        {"25", "", 11, true},  // the bars piled on the main target: back to its last clearing, 14
        {"25", "--preroll 0", 0, false},
        {"50", "", 6, true},  // the trail in the square buffer: back to its clearing, 44
        {"50", "--preroll 0", 0, false},
        // The secondary buffer holds 74's copy of 73, a cleared frame (what
        // 73 copied, 72, 74 copies over).
        {"80", "", 7, true},
        {"80", "--preroll auto:6", 6, false},
        // Drawn over 89 on the target it left; 89 shows the secondary buffer
        // of 74 again.
        {"100", "", 27, true},
        {"100", "--preroll 0", 0, false},
    };
    int run = 0;
    for (const Case& c : cases) {
        const fs::path out = folder / ("carry-" + std::to_string(run++));
        r = RunLumo("render" + kStubs + kSequence + "--frames " + c.frame + "-" + c.frame + " " + c.preroll +
                        " --out " + out.string() + " " + document,
                    LumoOutput::Both);
        ASSERT_EQ(r.status, 0) << c.frame << " " << c.preroll << "\n" << r.out;
        EXPECT_NE(r.out.find("\n" + std::to_string(c.unseen) + " frames rendered unseen before them (preroll)\n"),
                  std::string::npos)
            << c.frame << " " << c.preroll << "\n" << r.out;
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06d.jpeg", std::atoi(c.frame));
        const std::string image = FileBytes(out / name);
        EXPECT_FALSE(image.empty()) << c.frame;
        EXPECT_EQ(image == FileBytes(whole / name), c.sameAsWhole) << c.frame << " " << c.preroll;
    }

    // `--count --preroll` lists the same counts for the farm's split, and
    // no line for a frame that needs none.
    r = RunLumo("render" + kStubs + "--fps 15 --count --preroll auto " + document, LumoOutput::Both);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("121 frames\n"), std::string::npos) << r.out;
    for (const Case& c : cases) {
        const std::string line = "\nframe " + std::string(c.frame) + ": ";
        if (c.preroll[0] != '\0') continue;
        if (c.unseen == 0) {
            EXPECT_EQ(r.out.find(line), std::string::npos) << r.out;
        } else {
            EXPECT_NE(r.out.find(line + std::to_string(c.unseen) + " unseen\n"), std::string::npos) << r.out;
        }
    }
}

TEST_F(LumoCost, ProfileShowsWhereTheFramesTimeGoes) {
    // Five costly frames and five cheap ones.
    const fs::path trace = folder / "profile.json";
    const LumoToolResult r = RunLumo("render" + kStubs + kSequence + "--frames 55-64 --profile " + trace.string() +
                                         " " + Document(),
                                     LumoOutput::Both);
    ASSERT_EQ(r.status, 0) << r.out;
    // A JSON array of events, every complete event with its times.
    const std::string check =
        "python3 -c \"import json, sys; t = json.load(open(sys.argv[1])); "
        "x = [e for e in t if e['ph'] == 'X']; "
        "sys.exit(not x or not all(e['dur'] >= 0 and e['ts'] >= 0 for e in x))\" " + trace.string();
    EXPECT_EQ(std::system(check.c_str()), 0) << FileBytes(trace);

    // Which thread holds the passes says which clock timed them.
    const std::string text = FileBytes(trace);
    const bool gpu = text.find("\"args\":{\"clock\":\"gpu\"") != std::string::npos;
    const std::string passThread = gpu ? "2" : "1";
    // What a pass did is counted beside its time: spans, draw calls and
    // instances are the same on every machine, its time is not.
    struct Counts {
        int spans = 0;
        long draws = 0;
        long instances = 0;
    };
    std::map<std::string, Counts> passes;
    std::map<std::string, int> cpuSpans;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (Field(line, "ph") != "X") continue;
        const std::string name = Field(line, "name");
        if (Field(line, "tid") == "1") ++cpuSpans[Field(line, "cat") == "frame" ? "frame" : name];
        if (Field(line, "cat") == "pass" && Field(line, "tid") == passThread) {
            Counts& counts = passes[name];
            ++counts.spans;
            counts.draws += std::atol(Field(line, "draws").c_str());
            counts.instances += std::atol(Field(line, "instances").c_str());
        }
    }
    EXPECT_EQ(cpuSpans["frame"], 10);
    EXPECT_EQ(cpuSpans["read-back"], 10);
    EXPECT_NE(text.find("\"name\":\"frame 55\""), std::string::npos);
    EXPECT_NE(text.find("\"name\":\"frame 64\""), std::string::npos);
    // The built-in post-processing is there too, under its own names, and
    // draws in every frame.
    EXPECT_EQ(passes["blend"].spans, 10) << text;
    EXPECT_GE(passes["blend"].draws, 10) << text;
    // 600 layers, one instanced draw, in the five costly frames; the cheap
    // pass's one layer in all ten.
    EXPECT_EQ(passes["costly pass"].spans, 5) << text;
    EXPECT_EQ(passes["costly pass"].draws, 5) << text;
    EXPECT_EQ(passes["costly pass"].instances, 5 * 600) << text;
    EXPECT_EQ(passes["cheap pass"].spans, 10) << text;
    EXPECT_EQ(passes["cheap pass"].instances, 10) << text;
    // The summary names the costliest spans with their shares of the time
    // (in which order is the clock's word, not the test's).
    const size_t summary = r.out.find("profile: 10 frames, ");
    ASSERT_NE(summary, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("costly pass (pass)", summary), std::string::npos) << r.out;
}

TEST(LumoProfile, PassesAreNamedByTheAuthorsNodes) {
    // The sample production's terrain: Solid Materials, whose own passes
    // carry no name, a sky with a named Pass, and the built-in passes.
    const fs::path trace = fs::path(testing::TempDir()) / ("lumo-names-" + std::to_string(getpid()) + ".json");
    const LumoToolResult r = RunLumo("render" + kStubs + "--size 64x36 --at 20 --profile " + trace.string() + " " +
                                         LUMO_SOURCE_DIR + "/demo/demo.lumo",
                                     LumoOutput::Both);
    ASSERT_EQ(r.status, 0) << r.out;
    std::map<std::string, int> passes;
    std::istringstream lines(FileBytes(trace));
    for (std::string line; std::getline(lines, line);)
        if (Field(line, "cat") == "pass") ++passes[Field(line, "name")];
    fs::remove(trace);
    for (const char* name : {"ground", "chrome", "painted", "day sky pass", "shadow pass", "blend"})
        EXPECT_GT(passes[name], 0) << name;
    EXPECT_EQ(passes.count("unnamed pass"), 0u);
}

}  // namespace

// What every lumo command prints holds to one set of rules: with --format
// json its standard output is one JSON value (with -v too, and whatever
// bytes the document holds), its exit status says whether it found errors,
// and its command line is read by the table alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/JsonCheck.h"
#include "tests/support/LumoToolRun.h"

namespace {

namespace fs = std::filesystem;

// The overlay production with a Float named NAME (node 8) and, when
// `broken`, a node of a class that does not exist (node 9).
std::string Document(const std::string& name, bool broken) {
    const std::string extra = ",\n  {\"node\": \"Float\", \"id\": 8, \"name\": \"" + name + "\", \"value\": 0.5}" +
                              (broken ? ",\n  {\"node\": \"Nonesuch\", \"id\": 9}" : "");
    return OverlayDocument("GBufferTargetA = vec4(1.0);", true, extra, broken ? ", 8, 9" : ", 8");
}

// The commands Commands() gives, in its order.
constexpr int kCommands = 9;
constexpr const char* kCommandLabels[kCommands] = {"validate",      "eval",   "shaders", "render_at", "render_count",
                                                   "graph_stdout", "graph_file", "concat",  "play"};

class LumoOutputRules : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::path(testing::TempDir()) / ("lumo-output-" + std::to_string(getpid()));
        fs::create_directories(folder);
        clean = WriteTempDocument("output-clean", Document("speed", false));
        broken = WriteTempDocument("output-broken", Document("speed", true));
        // A name whose bytes are not UTF-8.
        latin = WriteTempDocument("output-latin", Document("h\xffx", false));
        std::ofstream(folder / "not-a-video.mp4") << "not a video";
    }
    void TearDown() override { fs::remove_all(folder); }

    // Every command that takes --format, on `document` (concat on a
    // segment that is no video; play on a folder without a production),
    // in the order of kCommandLabels.
    std::vector<std::string> Commands(const std::string& document, const std::string& name) const {
        const std::string out = (folder / "out").string();
        return {
            "validate " + kStubs + document,
            "eval " + kStubs + document + " '" + name + "' 0 1",
            "shaders " + kStubs + document,
            "render " + kStubs + "--size 32x18 --at 0 --out " + out + " " + document,
            "render " + kStubs + "--count --fps 4 --preroll auto " + document,
            "graph " + kStubs + document,
            "graph " + kStubs + "--out " + (folder / "graph.svg").string() + " " + document,
            "concat --out " + (folder / "joined.mp4").string() + " " + (folder / "not-a-video.mp4").string(),
            "play " + (folder / "nothing-here").string(),
        };
    }

    fs::path folder;
    std::string clean;
    std::string broken;
    std::string latin;
};

// One test a command, so that the runs spread over the test jobs.
class LumoOutputOfEachCommand : public LumoOutputRules, public ::testing::WithParamInterface<int> {};

TEST_P(LumoOutputOfEachCommand, StandardOutputIsOneJsonValue) {
    struct Case {
        const char* label;
        std::string document;
        std::string name;  // of the Float node
    };
    const Case cases[] = {
        {"clean", clean, "speed"},
        {"broken", broken, "speed"},
        {"a name that is not UTF-8", latin, "h\xffx"},
    };
    for (const Case& c : cases) {
        const std::string command = Commands(c.document, c.name).at(static_cast<size_t>(GetParam()));
        for (const std::string verbose : {"", "-v "}) {
            SCOPED_TRACE(std::string(c.label) + ": lumo " + verbose + command);
            const LumoToolResult r = RunLumo(verbose + command + " --format json");
            EXPECT_TRUE(JsonHolds(r.out)) << r.out;
            // validate prints the findings alone, the others an object
            // holding them.
            const bool validate = command.starts_with("validate");
            EXPECT_TRUE(JsonHolds(r.out, validate ? "isinstance(v, list)" : "isinstance(v['findings'], list)")) << r.out;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, LumoOutputOfEachCommand, ::testing::Range(0, kCommands),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::string(kCommandLabels[param.param]);
                         });

TEST_F(LumoOutputRules, AByteThatIsNotUtf8IsToldWhereItIsAndReadAsTheReplacement) {
    // The byte that is not UTF-8 comes out as U+FFFD, and validate tells
    // where it is.
    const LumoToolResult r = RunLumo("validate --format json " + kStubs + latin);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(JsonHolds(r.out, "[f['line'] for f in v if f['code'] == 'not-utf8'] == [10]")) << r.out;
    const LumoToolResult text = RunLumo("validate " + kStubs + latin, LumoOutput::Both);
    EXPECT_NE(text.out.find(latin + ":10:40: warning: byte 0xff is not UTF-8"), std::string::npos) << text.out;
    const LumoToolResult values = RunLumo("eval --format json " + kStubs + latin + " 'h\xffx' 2");
    EXPECT_TRUE(JsonHolds(values.out, "v['values'] == [{'time': 2, 'value': [0.5]}]")) << values.out;
}

TEST_F(LumoOutputRules, ResultsAreJsonObjectsAScriptCanRead) {
    LumoToolResult r = RunLumo("render " + kStubs + "--count --fps 4 --format json " + clean);
    EXPECT_EQ(r.status, 0) << r.out;
    // The movie is 1 beat long: at the default 135 BPM (the document has no
    // tempo, and no clip that a tempo would time, so no warning), 0.44 s,
    // 2 frames at 4 fps.
    EXPECT_TRUE(JsonHolds(r.out, "v['frames'] == 2 and v['unseen'] == [] and v['findings'] == []"))
        << r.out;
    r = RunLumo("render " + kStubs + "--size 32x18 --at 0,0.5 --format json --out " + (folder / "frames").string() +
                " " + clean);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(JsonHolds(r.out, "v['frames'] == 2 and v['errors'] == 0")) << r.out;
    r = RunLumo("concat --format json --out " + (folder / "joined.mp4").string() + " " +
                (folder / "not-a-video.mp4").string());
    EXPECT_EQ(r.status, 1) << r.out;
    // An error of lumo's own is about no file.
    EXPECT_TRUE(JsonHolds(r.out, "[(f['code'], f['file']) for f in v['findings'] if f['severity'] == 'error'] == "
                                 "[('unreadable-file', None)]"))
        << r.out;
}

TEST_F(LumoOutputRules, EveryCommandExitsOneOnTheSameBrokenDocument) {
    for (const std::string& command : Commands(broken, "speed")) {
        if (command.starts_with("play")) continue;  // plays until it is told to stop
        SCOPED_TRACE("lumo " + command);
        const LumoToolResult r = RunLumo(command, LumoOutput::Both);
        EXPECT_EQ(r.status, 1) << r.out;
    }
    for (const std::string& command : Commands(clean, "speed")) {
        if (command.starts_with("play") || command.starts_with("concat")) continue;
        SCOPED_TRACE("lumo " + command);
        EXPECT_EQ(RunLumo(command, LumoOutput::Both).status, 0);
    }
}

TEST_F(LumoOutputRules, FramesAtTimesNeverShareAFile) {
    const std::string out = "--size 32x18 --out " + (folder / "at").string() + " ";
    LumoToolResult r = RunLumo("render " + kStubs + out + "--at 0.2001,0.2004 " + clean, LumoOutput::Both);
    EXPECT_EQ(r.status, 64) << r.out;
    EXPECT_NE(r.out.find("lumo: --at 0.2001 and 0.2004 would both be written to frame-0000.200.jpeg"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(fs::exists(folder / "at"));
    r = RunLumo("render " + kStubs + out + "--at 0.5,0.5 " + clean, LumoOutput::Both);
    EXPECT_EQ(r.status, 64) << r.out;
    r = RunLumo("render " + kStubs + out + "--at -1 " + clean, LumoOutput::Both);
    EXPECT_EQ(r.status, 64) << r.out;
    EXPECT_NE(r.out.find("lumo: not a list of times from 0 on: -1"), std::string::npos) << r.out;
    // Without --out no file is named: the same time twice is two frames.
    r = RunLumo("render " + kStubs + "--size 32x18 --at 0.5,0.5 " + clean);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "2 frames, 0 errors\n");
}

TEST_F(LumoOutputRules, TheCommandLineIsReadByTheTable) {
    struct Case {
        std::string arguments;
        int status;
        const char* says;  // on standard error
    };
    const std::string out = " --out " + (folder / "eq").string() + " ";
    const Case cases[] = {
        {"render " + kStubs + "--size=32x18 --at=0" + out + clean, 0, "1 frames, 0 errors"},
        {"render " + kStubs + "--size=32x18 --at=0 --resume=yes" + out + clean, 64, "lumo: --resume takes no value"},
        {"validate --formt json " + clean, 64, "lumo: unknown option --formt; did you mean \"--format\"?"},
        {"validate --format xml " + clean, 64, "lumo: not text or json: xml"},
        {"validate --format=xml " + clean, 64, "lumo: not text or json: xml"},
        {"render --count --preroll sometimes " + clean, 64,
         "lumo: not a number of frames from 0 to 1000000, auto or auto:N: sometimes"},
        {"render --count --preroll auto:x " + clean, 64, "lumo: not a number of frames"},
        {"render " + kStubs + "--count --fps 4 --preroll=auto:2 " + clean, 0, "2 frames"},
        {"rendr " + clean, 64, "lumo: no command \"rendr\"; did you mean \"render\"?"},
        {"help render", 0, "usage: lumo render"},
        {"help rendr", 64, "did you mean \"render\"?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("lumo " + c.arguments);
        const LumoToolResult r = RunLumo(c.arguments, LumoOutput::Both);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
    // `lumo help render` is `lumo render --help`.
    EXPECT_EQ(RunLumo("help render").out, RunLumo("render --help").out);
}

}  // namespace

// `lumo studio` driven through --control: the edits reach the file only
// inside their members, `lumo eval` reads the edited curve back, undo gives
// the original bytes, malformed commands are refused with a reason and the
// studio goes on, and an outside edit is reloaded and never overwritten.
//
// The studio runs headless (SDL's offscreen driver, the picture on Mesa's
// software renderer). The tests wait on what its --events file reports,
// never on the clock; their time limits only stop a program that hangs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/System.h"
#include "tests/support/LumoToolRun.h"
#include "tests/support/PlayEvents.h"
#include "tests/support/XServer.h"

namespace {

namespace fs = std::filesystem;

// The production's nodes (tests/cli/make-play-production.py): the curve of
// the first colour channel, a Float Spline whose keys step each beat, and
// the fragment stub of the corner mark, whose "colour" is a vec4.
constexpr int kCurve = 3;
constexpr int kMark = 12;

std::string Read(const fs::path& path) { return System::ReadFileQuietly(path.string()).value_or(""); }

// The lines of `text` (one node a line in this production).
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class StudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::temp_directory_path() / ("lumo-studio-" + std::to_string(getpid()) + "-" + info->name());
        fs::remove_all(folder);
        production = folder / "production";
        const std::string command = "python3 '" + (fs::path(LUMO_SOURCE_DIR) / "tests/cli/make-play-production.py").string() +
                                    "' '" + production.string() + "' > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        fs::create_directories(production / "engine");
        fs::copy(fs::path(LUMO_SOURCE_DIR) / "engine" / "main", production / "engine" / "main",
                 fs::copy_options::recursive);
        original = Read(production / "demo.lumo");
        control = folder / "control.jsonl";
        std::ofstream(control).close();
    }
    void TearDown() override {
        studio.reset();
        if (!HasFailure()) fs::remove_all(folder);
    }

    // Starts the studio and waits for its first frame.
    void Start(std::vector<std::string> options = {}) {
        const fs::path file = folder / "events.jsonl";
        std::vector<std::string> arguments = {LUMO_TOOL_PATH, "studio", "--size", "64x36", "--events", file.string(),
                                              "--control", control.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(production.string());
        const std::map<std::string, std::string> environment = {{"DISPLAY", ""},
                                                                 {"SDL_VIDEODRIVER", "offscreen"},
                                                                 {"SDL_AUDIODRIVER", "disk"},
                                                                 {"SDL_DISKAUDIOFILE", (folder / "sound.raw").string()}};
        events = std::make_unique<PlayEvents>(file);
        studio = std::make_unique<LiveProcess>(arguments, environment, folder, folder / "log.txt");
        ASSERT_NE(events->WaitForFrame(0, *studio, kStartSeconds), PlayEvents::kNone) << studio->Log();
    }

    // Sends commands, one a line, and waits for their edit events; the
    // events, in order.
    std::vector<PlayEvent> Send(const std::vector<std::string>& commands) {
        events->Poll();
        size_t from = events->Size();
        {
            std::ofstream out(control, std::ios::app);
            for (const std::string& command : commands) out << command << "\n";
        }
        std::vector<PlayEvent> edits;
        for (size_t i = 0; i < commands.size(); ++i) {
            const size_t at = events->WaitFor([](const PlayEvent& e) { return e.Is("edit"); }, from, *studio,
                                              kEventSeconds);
            if (at == PlayEvents::kNone) {
                ADD_FAILURE() << "no edit event for " << commands[i] << "\n" << events->Text() << studio->Log();
                break;
            }
            edits.push_back((*events)[at]);
            from = at + 1;
        }
        return edits;
    }

    static bool Applied(const PlayEvent& e) { return e.line.find("\"applied\":true") != std::string::npos; }
    // The reason a refused edit gives, its escapes read.
    static std::string Reason(const PlayEvent& e) {
        size_t at = e.line.find("\"reason\":\"");
        std::string reason;
        if (at == std::string::npos) return reason;
        for (at += 10; at < e.line.size() && e.line[at] != '"'; ++at) {
            if (e.line[at] == '\\' && at + 1 < e.line.size()) ++at;
            reason += e.line[at];
        }
        return reason;
    }

    fs::path folder, production, control;
    std::string original;
    std::unique_ptr<PlayEvents> events;
    std::unique_ptr<LiveProcess> studio;
};

TEST_F(StudioTest, ControlledEditsChangeOnlyTheirMembersReadBackAndUndoToTheOriginal) {
    Start();
    const std::vector<PlayEvent> edits = Send({
        R"({"cmd":"select","node":12})",
        R"({"cmd":"set","node":12,"slot":"colour","value":[1,0,0,1]})",
        R"({"cmd":"key","node":3,"component":"base","index":1,"time":0.5,"value":0.9})",
        R"({"cmd":"key","node":3,"component":"base","time":40,"value":0.25})",
        R"({"cmd":"deleteKey","node":3,"component":"base","index":0})",
        R"({"cmd":"move","node":12,"x":100.6,"y":-20})",
    });
    ASSERT_EQ(edits.size(), 6u);
    for (const PlayEvent& edit : edits) EXPECT_TRUE(Applied(edit)) << edit.line;
    EXPECT_NE(events->LastBefore("select", events->Size()), nullptr);
    // The last edit's frame is drawn.
    const size_t frame = edits.back().line.find("\"frame\":");
    ASSERT_NE(frame, std::string::npos);
    const long number = std::atol(edits.back().line.c_str() + frame + 8);
    ASSERT_NE(events->WaitFor([&](const PlayEvent& e) { return e.Is("frame") && e.number >= number; }, 0, *studio,
                              kEventSeconds),
              PlayEvents::kNone);

    // Only the lines of the two nodes edited changed.
    const std::string edited = Read(production / "demo.lumo");
    const std::vector<std::string> before = Lines(original), after = Lines(edited);
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        const bool touched = before[i].find("\"id\": " + std::to_string(kCurve) + ",") != std::string::npos ||
                             before[i].find("\"id\": " + std::to_string(kMark) + ",") != std::string::npos;
        if (!touched) {
            EXPECT_EQ(before[i], after[i]) << "line " << i + 1;
        }
    }
    EXPECT_NE(edited.find(R"("colour": {"default": {"x": 1.0, "y": 0.0, "z": 0.0, "w": 1.0}})"), std::string::npos);
    EXPECT_NE(edited.find(R"("position": {"x": 100, "y": -20})"), std::string::npos);

    // lumo eval reads the curve as edited: the moved key and the added one.
    const std::string documentPath = (production / "demo.lumo").string();
    const LumoToolResult eval = RunLumo("eval --stubs '" + (production / "engine" / "main").string() + "' '" +
                                        documentPath + "' 'channel 0' 0.5 40 50");
    EXPECT_EQ(eval.status, 0) << eval.out;
    EXPECT_NE(eval.out.find("0.5 0.899999976"), std::string::npos) << eval.out;  // 0.9 as a float
    EXPECT_NE(eval.out.find("40 0.25"), std::string::npos) << eval.out;
    EXPECT_NE(eval.out.find("50 0.25"), std::string::npos) << eval.out;

    // Undoing every edit gives the original bytes; redo the edited ones.
    std::vector<std::string> undo(5, R"({"cmd":"undo"})");
    undo.push_back(R"({"cmd":"undo"})");
    const std::vector<PlayEvent> undone = Send(undo);
    ASSERT_EQ(undone.size(), 6u);
    for (size_t i = 0; i < 5; ++i) EXPECT_TRUE(Applied(undone[i])) << undone[i].line;
    EXPECT_FALSE(Applied(undone[5]));
    EXPECT_EQ(Reason(undone[5]).rfind("nothing to undo", 0), 0u) << undone[5].line;
    EXPECT_EQ(Read(production / "demo.lumo"), original);
    EXPECT_EQ(Send(std::vector<std::string>(5, R"({"cmd":"redo"})")).size(), 5u);
    EXPECT_EQ(Read(production / "demo.lumo"), edited);

    // The studio's own writes were never taken for outside edits.
    events->Poll();
    EXPECT_EQ(events->LastBefore("reload", events->Size()), nullptr) << events->Text();
    ASSERT_EQ(Send({R"({"cmd":"quit"})"}).size(), 1u);
    // No music, an error (no-sound): as every command, the studio exits 1.
    EXPECT_EQ(studio->Wait(kEventSeconds), 1) << studio->Log();
}

TEST_F(StudioTest, MalformedCommandsAreRefusedWithAReasonAndTheStudioGoesOn) {
    Start();
    struct Case {
        const char* command;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"this is not json", "not JSON"},
        {"[1, 2]", "not a JSON object"},
        {R"({"node": 3})", "no \"cmd\""},
        {R"({"cmd":"fly"})", "no command \"fly\""},
        {R"({"cmd":"seek"})", "needs a number \"beat\""},
        {R"({"cmd":"select","node":99})", "no node has id 99"},
        {R"({"cmd":"set","node":1.5,"slot":"x","value":1})", "whole number \"node\""},
        {R"({"cmd":"set","node":12,"slot":"nothing","value":1})", "has no slot \"nothing\""},
        {R"({"cmd":"set","node":12,"slot":"colour","value":7})", "takes an array of 4 numbers"},
        {R"({"cmd":"set","node":12,"slot":null,"value":7})", "has no value of its own"},
        {R"({"cmd":"set","node":12,"slot":"colour","value":{"x":1}})", "\"value\" is not a number"},
        {R"({"cmd":"key","node":12,"time":1,"value":1})", "is not a Float Spline"},
        {R"({"cmd":"key","node":3,"component":"wobble","time":1,"value":1})", "no spline component \"wobble\""},
        {R"({"cmd":"deleteKey","node":3,"index":1000})", "has no key 1000"},
        {R"({"cmd":"move","node":3,"x":"left","y":0})", "needs numbers \"x\" and \"y\""},
        {R"({"cmd":"loop","from":8,"to":4})", "\"to\" after \"from\""},
        {R"({"cmd":"name","node":3,"name":7})", "needs a string \"name\""},
        {R"({"cmd":"flag","node":3,"index":0,"flag":"bold","value":true})", "no key flag \"bold\""},
        {R"({"cmd":"flag","node":3,"index":0,"flag":"linear","value":1})", "a \"value\" true or false"},
        {R"({"cmd":"flag","node":3,"flag":"linear","value":true})", "needs the key's \"index\""},
    };
    std::vector<std::string> commands;
    for (const Case& c : cases) commands.push_back(c.command);
    commands.push_back(R"({"cmd":"seek","beat":4})");  // still obeyed
    const std::vector<PlayEvent> edits = Send(commands);
    ASSERT_EQ(edits.size(), cases.size() + 1);
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_FALSE(Applied(edits[i])) << edits[i].line;
        EXPECT_NE(Reason(edits[i]).find(cases[i].reason), std::string::npos) << edits[i].line;
    }
    EXPECT_TRUE(Applied(edits.back()));
    EXPECT_EQ(Read(production / "demo.lumo"), original);
}

// A node's name and a key's flag are edits like the others, in the file
// and undone; a loop is the clock's and leaves the file alone.
TEST_F(StudioTest, NamesKeyFlagsAndLoopsAreCommandsToo) {
    Start();
    const std::vector<PlayEvent> edits = Send({
        R"({"cmd":"name","node":3,"name":"red \"channel\""})",
        R"({"cmd":"flag","node":3,"index":1,"flag":"linear","value":false})",
        R"({"cmd":"loop","from":2,"to":6})",
        R"({"cmd":"loop"})",
    });
    ASSERT_EQ(edits.size(), 4u);
    for (const PlayEvent& edit : edits) EXPECT_TRUE(Applied(edit)) << edit.line;
    const std::string edited = Read(production / "demo.lumo");
    EXPECT_NE(edited.find(R"("name": "red \"channel\"")"), std::string::npos);
    // Only the second key of the curve lost its linear flag.
    const size_t curve = edited.find("\"id\": " + std::to_string(kCurve) + ",");
    ASSERT_NE(curve, std::string::npos);
    const std::string line = edited.substr(curve, edited.find('\n', curve) - curve);
    const auto count = [](const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    };
    const size_t second = line.find("{\"time\"", line.find("{\"time\"") + 1);
    ASSERT_NE(second, std::string::npos);
    const std::string key = line.substr(second, line.find('}', second) + 1 - second);
    EXPECT_EQ(count(key, "\"linear\": false"), 1) << key;
    EXPECT_EQ(count(line, "\"linear\": false"), 1) << line.substr(0, 400);
    EXPECT_EQ(Lines(edited).size(), Lines(original).size());
    const std::vector<PlayEvent> undone = Send({R"({"cmd":"undo"})", R"({"cmd":"undo"})"});
    ASSERT_EQ(undone.size(), 2u);
    EXPECT_EQ(Read(production / "demo.lumo"), original);
}

TEST_F(StudioTest, AnOutsideEditReloadsAndIsNeverOverwritten) {
    // Without the watcher the studio learns of the outside edit only when
    // an edit of its own finds the file changed.
    Start({"--no-watch"});
    std::string outside = original;
    const std::string bpm = R"("BPM": {"default": 135.0})";
    ASSERT_NE(outside.find(bpm), std::string::npos);
    outside.replace(outside.find(bpm), bpm.size(), R"("BPM": {"default": 140.0})");
    std::ofstream(production / "demo.lumo", std::ios::binary) << outside;

    const std::vector<PlayEvent> edits = Send({R"({"cmd":"set","node":12,"slot":"colour","value":[0,1,0,1]})"});
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_FALSE(Applied(edits[0]));
    EXPECT_NE(Reason(edits[0]).find("changed on disk"), std::string::npos) << edits[0].line;
    EXPECT_NE(events->LastBefore("conflict", events->Size()), nullptr);
    EXPECT_EQ(Read(production / "demo.lumo"), outside);
    // Said once the reloaded production's first frame is drawn.
    ASSERT_NE(events->WaitFor([](const PlayEvent& e) { return e.Is("reload", "taken"); }, 0, *studio, kEventSeconds),
              PlayEvents::kNone)
        << events->Text();

    // The next edit starts from the file as the author left it.
    const std::vector<PlayEvent> again = Send({R"({"cmd":"set","node":12,"slot":"colour","value":[0,1,0,1]})"});
    ASSERT_EQ(again.size(), 1u);
    EXPECT_TRUE(Applied(again[0])) << again[0].line;
    const std::string edited = Read(production / "demo.lumo");
    EXPECT_NE(edited.find(R"("BPM": {"default": 140.0})"), std::string::npos);
    EXPECT_NE(edited.find(R"("colour": {"default": {"x": 0.0, "y": 1.0, "z": 0.0, "w": 1.0}})"), std::string::npos);
    // Undo reaches back to the file as it was reloaded, not further.
    const std::vector<PlayEvent> undone = Send({R"({"cmd":"undo"})", R"({"cmd":"undo"})"});
    ASSERT_EQ(undone.size(), 2u);
    EXPECT_TRUE(Applied(undone[0]));
    EXPECT_FALSE(Applied(undone[1]));
    EXPECT_EQ(Read(production / "demo.lumo"), outside);
}

TEST_F(StudioTest, AWatchedOutsideEditReloadsAndTheEditorFollowsIt) {
    Start();
    std::string outside = original;
    const std::string bpm = R"("BPM": {"default": 135.0})";
    outside.replace(outside.find(bpm), bpm.size(), R"("BPM": {"default": 150.0})");
    // Saved as an editor saves: a file beside it renamed over it.
    std::ofstream(folder / "scratch.lumo", std::ios::binary) << outside;
    fs::rename(folder / "scratch.lumo", production / "demo.lumo");
    ASSERT_NE(events->WaitFor([](const PlayEvent& e) { return e.Is("reload", "taken"); }, 0, *studio, kEventSeconds),
              PlayEvents::kNone)
        << events->Text() << studio->Log();
    const std::vector<PlayEvent> edits = Send({R"({"cmd":"key","node":3,"time":64,"value":1})"});
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_TRUE(Applied(edits[0])) << edits[0].line;
    const std::string edited = Read(production / "demo.lumo");
    EXPECT_NE(edited.find(R"("BPM": {"default": 150.0})"), std::string::npos);
    EXPECT_NE(edited.find(R"({"time": 64.0, "value": 1.0,)"), std::string::npos);
}

TEST_F(StudioTest, CommandsComeThroughAFifoFromOneWriterAfterAnother) {
    fs::remove(control);
    ASSERT_EQ(mkfifo(control.c_str(), 0600), 0);
    Start();
    // Each Send opens the FIFO, writes and closes it: the studio reads on
    // after a writer has gone.
    const std::vector<PlayEvent> first = Send({R"({"cmd":"select","node":3})"});
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(Applied(first[0])) << first[0].line;
    const std::vector<PlayEvent> second = Send({R"({"cmd":"move","node":3,"x":4,"y":8})", R"({"cmd":"quit"})"});
    ASSERT_EQ(second.size(), 2u);
    EXPECT_TRUE(Applied(second[0])) << second[0].line;
    // No music, an error (no-sound): as every command, the studio exits 1.
    EXPECT_EQ(studio->Wait(kEventSeconds), 1) << studio->Log();
    EXPECT_NE(Read(production / "demo.lumo").find(R"("position": {"x": 4, "y": 8})"), std::string::npos);
}

TEST(StudioCommandLine, AControlFileThatCannotBeReadStopsItBeforeItStarts) {
    const LumoToolResult result = RunLumo("studio --control /nonexistent/control.jsonl /nonexistent",
                                          LumoOutput::Both);
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_NE(result.out.find("cannot read \"/nonexistent/control.jsonl\""), std::string::npos) << result.out;
}

}  // namespace

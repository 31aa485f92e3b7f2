// A profile is written as the frames are rendered: a render killed with
// SIGKILL leaves the trace of every frame it finished, in the Chrome trace's
// JSON array form, which is read without its closing bracket.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/JsonCheck.h"
#include "tests/support/LumoToolRun.h"
#include "tests/support/FileBytes.h"

namespace {

namespace fs = std::filesystem;

// How many finished frames the trace must hold before the render is
// killed, and how long that may take before the test gives up (a hang).
constexpr int kFramesBeforeKill = 5;
constexpr auto kHangLimit = std::chrono::minutes(5);
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// The frame spans of the CPU thread the trace holds so far.
int FramesIn(const std::string& trace) {
    static const std::regex kFrame(R"("name":"frame [0-9]+","cat":"frame".*"tid":1,)");
    return static_cast<int>(std::distance(std::sregex_iterator(trace.begin(), trace.end(), kFrame), {}));
}

TEST(LumoProfileKill, AKilledRenderLeavesTheTraceOfTheFramesItFinished) {
    const fs::path folder = fs::path(testing::TempDir()) / ("lumo-profile-kill-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // A movie of 1000 beats: far more frames than the render lives for.
    std::string document = OverlayDocument("GBufferTargetA = vec4(1.0);");
    const std::string oneBeat = R"("Clip Length": {"default": 1})";
    document.replace(document.find(oneBeat), oneBeat.size(), R"("Clip Length": {"default": 1000})");
    const std::string path = WriteTempDocument("profile-kill", document);
    const fs::path trace = folder / "profile.json";
    const fs::path partial = folder / "profile.json.partial";

    const pid_t render = SpawnInFolder({LUMO_TOOL_PATH, "render", "--stubs", std::string(LUMO_SOURCE_DIR) + "/engine/main/",
                                        "--size", "32x18", "--fps", "60", "--profile", trace.string(), path},
                                       {}, folder, folder / "render.log");
    ASSERT_GT(render, 0);
    const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
    while (FramesIn(FileBytes(partial)) < kFramesBeforeKill && std::chrono::steady_clock::now() < deadline &&
           waitpid(render, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(kPollInterval);
    kill(render, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(render, &status, 0), render);
    ASSERT_TRUE(WIFSIGNALED(status)) << FileBytes(folder / "render.log");

    // Nothing under the final name; the partial trace holds whole events:
    // with its closing bracket added, it parses, and its frames are the
    // first ones of the sequence, each with its time.
    EXPECT_FALSE(fs::exists(trace));
    std::string text = FileBytes(partial);
    ASSERT_GE(FramesIn(text), kFramesBeforeKill) << text;
    EXPECT_EQ(text.find("]"), std::string::npos) << "the array is still open";
    text += "\n]";
    EXPECT_TRUE(JsonHolds(text,
                          "[e['name'] for e in v if e['ph'] == 'X' and e['cat'] == 'frame' and e['tid'] == 1] == "
                          "['frame %d' % n for n in range(len([e for e in v if e['ph'] == 'X' and e['cat'] == "
                          "'frame' and e['tid'] == 1]))] and all(e['dur'] >= 0 and e['ts'] >= 0 for e in v if "
                          "e['ph'] == 'X')"))
        << text;
    fs::remove_all(folder);
}

}  // namespace

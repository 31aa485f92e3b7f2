// farm/ranges.py, the one cut of a render into ranges that submit.sh runs
// and model.py imports: on a trace in the Chrome array form (as a killed
// render leaves it, without its end) and a `lumo render --count --format
// json` summary.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/LumoToolRun.h"

namespace {

namespace fs = std::filesystem;

const std::string kRanges = std::string("python3 '") + LUMO_SOURCE_DIR + "/farm/ranges.py' ";

// Frame spans of the CPU thread, the first (which pays for the driver's
// first use) dearer than the rest: 4 costly frames then 4 cheap ones; the
// GPU thread's copies are not the frames' costs.
std::string Trace() {
    const int costs[] = {100, 10, 10, 10, 1, 1, 1, 1};
    std::string trace = R"([
{"name":"process_name","ph":"M","pid":1,"args":{"name":"lumo render"}})";
    for (int n = 0; n < 8; ++n) {
        for (const int tid : {1, 2}) {
            trace += ",\n{\"name\":\"frame " + std::to_string(n) + "\",\"cat\":\"frame\",\"ph\":\"X\",\"ts\":" +
                     std::to_string(n * 1000) + ",\"dur\":" + std::to_string(tid == 1 ? costs[n] : 999) +
                     ",\"pid\":1,\"tid\":" + std::to_string(tid) + ",\"args\":{\"clock\":\"cpu\"}}";
        }
    }
    return trace;
}

TEST(FarmRanges, CostlyFramesGetShorterRangesAndAPrerollCounts) {
    const fs::path folder = fs::path(testing::TempDir()) / ("farm-ranges-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path trace = folder / "probe.json";
    std::ofstream(trace) << Trace();
    struct Case {
        const char* unseen;  // the summary's "unseen" array
        int chunks;
        const char* ranges;
    };
    const Case cases[] = {
        {"[]", 2, "0 1\n2 7\n"},
        {"[]", 3, "0 1\n2 3\n4 7\n"},
        // A range that starts at frame 4 renders frames 2 and 3 unseen first.
        {R"([{"frame": 4, "unseen": 2}])", 3, "0 1\n2 4\n5 7\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.unseen) + ", " + std::to_string(c.chunks) + " chunks");
        const fs::path count = folder / "count.json";
        std::ofstream(count) << R"({"frames": 8, "unseen": )" << c.unseen << R"(, "findings": []})";
        const LumoToolResult r = RunShell(kRanges + "cost '" + trace.string() + "' '" + count.string() + "' " +
                                          std::to_string(c.chunks));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.ranges);
    }
    EXPECT_EQ(RunShell(kRanges + "frames 10 3").out, "0 2\n3 5\n6 9\n");
    // What a script reads of a summary.
    EXPECT_EQ(RunShell("echo '{\"frames\": 8, \"music\": null}' | " + kRanges + "get - frames").out, "8\n");
    EXPECT_EQ(RunShell("echo '{\"frames\": 8, \"music\": null}' | " + kRanges + "get - music").out, "\n");
    fs::remove_all(folder);
}

}  // namespace

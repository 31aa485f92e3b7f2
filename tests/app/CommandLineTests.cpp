/*
 * Table-driven check of ParseCommandLine: a lone "--window" makes the player windowed, and a lone
 * "--video" makes it offline and windowed too. Every other case in the table leaves full-screen
 * live play: differing letter case, two arguments, the switch twice, a prefix, a longer word or an
 * empty argument.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CommandLineTest, OnlyALoneExactSwitchChangesTheMode) {
    struct Case {
        const char* what;
        std::vector<const char*> arguments;  // after the program name
        bool videoMode;
        bool windowed;
    };
    const Case cases[] = {
        {"no argument: full screen", {}, false, false},
        {"--window", {"--window"}, false, true},
        {"--video: offline, windowed", {"--video"}, true, true},
        {"letter case differs", {"--Video"}, false, false},
        {"letter case differs", {"--WINDOW"}, false, false},
        {"two arguments", {"--video", "--window"}, false, false},
        {"the switch twice", {"--window", "--window"}, false, false},
        {"unknown switch", {"--fullscreen"}, false, false},
        {"a prefix", {"--vid"}, false, false},
        {"a longer word", {"--videos"}, false, false},
        {"empty argument", {""}, false, false},
    };
    for (const Case& c : cases) {
        // Each case runs in one test, so the trace names the row that failed.
        SCOPED_TRACE(c.what);
        // Built as main would receive it, with the program name first; the table holds only what
        // follows.
        std::vector<const char*> argv = {"lumo-player"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const PlayerOptions options = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(options.videoMode, c.videoMode);
        EXPECT_EQ(options.windowed, c.windowed);
    }
}

}  // namespace

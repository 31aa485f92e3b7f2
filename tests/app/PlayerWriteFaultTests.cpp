// `lumo-player --video` when its folder's disk fills up or cannot be written,
// met for real on a small tmpfs mounted on the player's folder (the test
// needs root, as in CI; elsewhere it skips and says why): the player stops
// with exit status 3 and an error naming the frame's file, and every
// "videodump-*.jpeg" it leaves is whole, nothing under a temporary name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/Player.h"
#include "tests/support/PlayerRun.h"
#include "tests/support/ScopedTmpfs.h"
#include "tests/support/WrittenFiles.h"

namespace {

// The tests' production (tests/app/production/make_production.py): 7 frames.
constexpr int kFrames = 7;

bool WriteProduction(const PlayerRun& run) {
    run.CopyEngineStubs();
    const std::string script = std::string(LUMO_SOURCE_DIR) + "/tests/app/production/make_production.py";
    return std::system(("python3 '" + script + "' '" + run.Folder().string() + "'").c_str()) == 0;
}

TEST(PlayerWriteFault, AFullDiskStopsTheVideoAtTheFrameThatDoesNotFit) {
    PlayerRun run;
    ScopedTmpfs disk(run.Folder(), 8 << 20);
    if (!disk.WhyNot().empty()) GTEST_SKIP() << disk.WhyNot();
    ASSERT_TRUE(WriteProduction(run));
    // Room for a frame or two of 1920 x 1080, not for all seven.
    ASSERT_TRUE(disk.LeaveFree(160 << 10));

    const PlayerRun::Result result = run.Run({"--video"});
    ASSERT_TRUE(result.exited) << result.log;
    EXPECT_EQ(result.exitStatus, kPlayerExitFrameNotWritten) << result.log;
    const int written = static_cast<int>(run.VideoFrames().size());
    EXPECT_LT(written, kFrames);
    EXPECT_EQ(result.Count("Cannot write frame " + std::to_string(written) + " (cannot write \"" +
                           PlayerRun::FrameName(written) + "\": No space left on device). Stopping."),
              1)
        << result.log;
    EXPECT_EQ(WrittenFiles::Problems(run.Folder()), "");
}

TEST(PlayerWriteFault, AnUnwritableFolderStopsTheVideoAtTheFirstFrame) {
    PlayerRun run;
    UnwritableFolder folder(run.Folder());
    if (!folder.WhyNot().empty()) GTEST_SKIP() << folder.WhyNot();
    ASSERT_TRUE(WriteProduction(run));
    ASSERT_TRUE(folder.Seal());

    const PlayerRun::Result result = run.Run({"--video"});
    ASSERT_TRUE(result.exited) << result.log;
    EXPECT_EQ(result.exitStatus, kPlayerExitFrameNotWritten) << result.log;
    EXPECT_EQ(result.Count("Cannot write frame 0 (cannot create \"" + PlayerRun::FrameName(0) + ".partial\": " +
                           folder.Reason() + ")"),
              1)
        << result.log;
    EXPECT_TRUE(run.VideoFrames().empty());
    EXPECT_EQ(WrittenFiles::Problems(run.Folder()), "");
}

}  // namespace

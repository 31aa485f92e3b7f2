// `lumo render` when the disk fills up or the folder cannot be written,
// met for real on a small tmpfs the test mounts (it needs root, as in CI;
// elsewhere it skips and says why): a clear error naming the file, exit
// status 1, and every file under its final name whole (JPEG frames decode
// to their last row, the video plays from start to end), nothing left under
// a temporary name. The production is the video tests' flash
// (tests/support/make_flash_production.py): a grey that changes every frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/FlashProduction.h"
#include "tests/support/LumoToolRun.h"
#include "tests/support/MediaProbe.h"
#include "tests/support/ScopedTmpfs.h"
#include "tests/support/TestMusic.h"
#include "tests/support/WrittenFiles.h"

namespace fs = std::filesystem;

namespace {

// 8 beats at 120 BPM and 15 frames a second: frames 0 to 60.
const std::string kSettings = "--size 160x90 --fps 15 ";
constexpr int kFrames = 61;

class LumoRenderWriteFault : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = fs::path(testing::TempDir()) / ("lumo-write-fault-" + std::to_string(getpid()));
        fs::remove_all(folder);
        made = MakeFlashProduction(folder / "production");
    }
    static void TearDownTestSuite() { fs::remove_all(folder); }

    void SetUp() override {
        if (!made) GTEST_SKIP() << kFlashProductionNeeds;
    }

    static LumoToolResult Render(const std::string& outputs) {
        return RunLumo("render" + kStubs + kSettings + outputs + " " + (folder / "production" / "demo.lumo").string(),
                       LumoOutput::Both);
    }

    static inline fs::path folder;
    static inline bool made = false;
};

// The number N of "N frames, E errors".
int FramesDone(const std::string& out) {
    const size_t at = out.rfind(" frames, ");
    if (at == std::string::npos) return -1;
    const size_t line = out.rfind('\n', at);
    return std::atoi(out.c_str() + (line == std::string::npos ? 0 : line + 1));
}

TEST_F(LumoRenderWriteFault, AFullDiskStopsTheRenderAndLeavesOnlyWholeFiles) {
    // The whole video's size, so that one case runs out of room only at its
    // very end, while the index is written and moved to the front.
    const fs::path whole = folder / "whole.mp4";
    ASSERT_EQ(Render("--video " + whole.string()).status, 0);
    const size_t videoSize = fs::file_size(whole);

    struct Case {
        const char* what;
        std::string outputs;  // DISK stands for the mounted folder
        size_t room;          // bytes left free on the disk
        const char* message;  // names the file; DISK as above
    } cases[] = {
        {"frames", "--out DISK/frames", 64 << 10, "Cannot write the frame at beat "},
        {"a video, early", "--video DISK/v.mp4", 8 << 10, "Cannot write the video \"DISK/v.mp4\": "},
        {"a video, at its index", "--video DISK/v.mp4", videoSize - 4096,
         "Cannot write the video \"DISK/v.mp4\": "},
        {"frames and a video", "--out DISK/frames --video DISK/v.mp4", 64 << 10, ""},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path disk = folder / ("disk-" + std::to_string(index++));
        auto replace = [&disk](std::string text) {
            for (size_t at = text.find("DISK"); at != std::string::npos; at = text.find("DISK"))
                text.replace(at, 4, disk.string());
            return text;
        };
        ScopedTmpfs tmpfs(disk, 4 << 20);
        if (!tmpfs.WhyNot().empty()) GTEST_SKIP() << tmpfs.WhyNot();
        ASSERT_TRUE(tmpfs.LeaveFree(c.room));

        const LumoToolResult r = Render(replace(c.outputs));
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(replace(c.message)), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("No space left on device"), std::string::npos) << r.out;
        EXPECT_EQ(WrittenFiles::Problems(disk), "");
        if (fs::exists(disk / "frames")) {
            EXPECT_EQ(WrittenFiles::Problems(disk / "frames"), "");
            // The summary counts the frames that were written, all of them
            // there, and the disk did fill before the end.
            const int written = WrittenFiles::Count(disk / "frames", ".jpeg");
            EXPECT_EQ(FramesDone(r.out), written) << r.out;
            EXPECT_LT(written, kFrames);
            EXPECT_NE(r.out.find("frame-" + std::string(6 - std::to_string(written).size(), '0') +
                                 std::to_string(written) + ".jpeg"),
                      std::string::npos)
                << "the message names the frame that failed\n"
                << r.out;
        }
    }
}

TEST_F(LumoRenderWriteFault, AnUnwritableFolderIsToldByName) {
    const fs::path locked = folder / "locked";
    UnwritableFolder unwritable(locked);
    if (!unwritable.WhyNot().empty()) GTEST_SKIP() << unwritable.WhyNot();
    ASSERT_TRUE(unwritable.Seal());
    const std::string dir = locked.string();
    struct Case {
        std::string outputs;
        std::string message;
    } cases[] = {
        {"--out " + dir, "Cannot write the frame at beat 0 (cannot create \"" + dir + "/frame-000000.jpeg.partial\": "},
        {"--out " + dir + "/new", "Cannot make the folder \"" + dir + "/new\" for the frames: "},
        {"--video " + dir + "/v.mp4", "Cannot write the video \"" + dir + "/v.mp4\": cannot create \"" + dir +
                                          "/v.mp4.partial\": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outputs);
        const LumoToolResult r = Render(c.outputs);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(c.message + unwritable.Reason()), std::string::npos) << r.out;
        EXPECT_TRUE(fs::is_empty(locked));
    }
}

}  // namespace

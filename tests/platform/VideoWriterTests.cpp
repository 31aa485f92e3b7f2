// The video writer on its own: row order, what it refuses, and that only a
// finished video stands under its name. (`lumo render --video` is checked
// as a whole in tests/cli/LumoVideoTests.cpp.)
#include "platform/VideoWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/MediaProbe.h"

namespace fs = std::filesystem;

namespace {

// Clears both the path and its ".partial" name left by an earlier run, since the tests check that
// neither exists.
fs::path Fresh(const std::string& name) {
    const fs::path path = fs::path(testing::TempDir()) / ("lumo-video-writer-" + name);
    fs::remove_all(path);
    fs::remove_all(path.string() + ".partial");
    return path;
}

// A frame whose top half is white and bottom half black, stored in `order`.
std::vector<uint8_t> HalfWhite(int width, int height, Platform::RowOrder order) {
    // The buffer starts at zero, black, so only the top half's rows are filled; the black half's
    // alpha bytes stay zero.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
    for (int row = 0; row < height / 2; ++row) {
        // With BottomFirst the picture's top row is stored last, at height - 1.
        const int stored = order == Platform::RowOrder::TopFirst ? row : height - 1 - row;
        std::fill_n(pixels.begin() + static_cast<size_t>(stored) * width * 4, width * 4, uint8_t{255});
    }
    return pixels;
}

TEST(VideoWriter, KeepsTheTopRowOnTopWhateverTheMemoryOrder) {
    if (!MediaProbe::HaveTools()) GTEST_SKIP() << "needs ffmpeg and ffprobe (scripts/install-deps.sh installs them)";
    const fs::path path = Fresh("rows.mp4");
    Platform::VideoWriter writer;
    // The settings are width, height, frame rate, CRF and music path, as the refused cases below
    // show; an empty music path means no music.
    ASSERT_TRUE(writer.Open(path.string(), {32, 18, 10.0, 18, ""})) << writer.GetLastError();
    for (int i = 0; i < 5; ++i) {
        // Frames 0, 2 and 4 are stored top first and 1 and 3 bottom first; all five must decode
        // with white on top.
        const auto order = i % 2 == 0 ? Platform::RowOrder::TopFirst : Platform::RowOrder::BottomFirst;
        ASSERT_TRUE(writer.Write(HalfWhite(32, 18, order).data(), order));
    }
    // While frames are still being written, the video does not exist under its own name.
    EXPECT_FALSE(fs::exists(path)) << "named before it is finished";
    ASSERT_TRUE(writer.Finish()) << writer.GetLastError();
    EXPECT_EQ(writer.Frames(), 5);
    const std::vector<std::vector<uint8_t>> frames = MediaProbe::DecodeGreyFrames(path.string());
    ASSERT_EQ(frames.size(), 5u);
    for (const std::vector<uint8_t>& frame : frames) {
        // First grey row (of 9) near white, last near black.
        EXPECT_GT(frame[0], 220);
        // The first pixel of the last grey row, at (kGreyHeight - 1) * kGreyWidth.
        EXPECT_LT(frame[(MediaProbe::kGreyHeight - 1) * MediaProbe::kGreyWidth], 35);
    }
    EXPECT_FALSE(fs::exists(path.string() + ".partial"));
}

TEST(VideoWriter, RefusesWhatItCannotWriteAndLeavesNoFile) {
    const fs::path path = Fresh("refused.mp4");
    const fs::path text = Fresh("not-music.mp3");
    std::ofstream(text) << "not music";
    struct Case {
        Platform::VideoSettings settings;
        const char* error;
    } cases[] = {
        {{33, 18, 30.0, 18, ""}, "width and height must be even: 33x18"},
        {{0, 18, 30.0, 18, ""}, "must be even"},
        {{32, 18, 0.0, 18, ""}, "a frame rate above 0"},
        {{32, 18, 30.0, 52, ""}, "a CRF from 0 to 51"},
        {{32, 18, 30.0, 18, (fs::path(testing::TempDir()) / "no-such.mp3").string()}, "cannot open the music"},
        {{32, 18, 30.0, 18, text.string()}, "cannot open the music"},
    };
    for (const Case& c : cases) {
        Platform::VideoWriter writer;
        // A refused Open leaves the writer unable to Write or Finish.
        EXPECT_FALSE(writer.Open(path.string(), c.settings)) << c.error;
        EXPECT_NE(writer.GetLastError().find(c.error), std::string::npos) << writer.GetLastError();
        EXPECT_FALSE(writer.Write(HalfWhite(32, 18, Platform::RowOrder::TopFirst).data(),
                                  Platform::RowOrder::TopFirst));
        EXPECT_FALSE(writer.Finish());
    }
    {
        Platform::VideoWriter writer;
        // A folder that does not exist gives a "cannot create" error at Open.
        EXPECT_FALSE(writer.Open((fs::path(testing::TempDir()) / "no-such-folder" / "x.mp4").string(),
                                 {32, 18, 30.0, 18, ""}));
        EXPECT_NE(writer.GetLastError().find("cannot create"), std::string::npos) << writer.GetLastError();
    }
    // Abandoned after some frames: nothing stays, not even the partial file.
    {
        Platform::VideoWriter writer;
        ASSERT_TRUE(writer.Open(path.string(), {32, 18, 30.0, 18, ""})) << writer.GetLastError();
        // The Write results are not checked: only what stays once the writer is destroyed without
        // Finish matters here.
        for (int i = 0; i < 3; ++i)
            writer.Write(HalfWhite(32, 18, Platform::RowOrder::TopFirst).data(), Platform::RowOrder::TopFirst);
        // The frames so far are written to the ".partial" file.
        EXPECT_TRUE(fs::exists(path.string() + ".partial"));
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(path.string() + ".partial"));
}

}  // namespace

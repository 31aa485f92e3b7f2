/*
 * Checks that Platform::JpegWriter turns BGRA frames into JPEG files whose first row is the
 * picture's top, whichever order the rows are stored in. QuadrantImage builds a 1920x1080 picture
 * with a different colour in each corner, a test writes it through one writer, and JpegImage::Load
 * reads the file back so its size and colours at chosen points can be checked. Failed writes must
 * name the path and the reason, leave no file of their own, and leave the writer able to write
 * again. Each test works in its own folder under the temp directory, named after the test, cleared
 * in SetUp and removed in TearDown.
 */
#include "platform/JpegWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/JpegImage.h"

namespace {

namespace fs = std::filesystem;

// A full HD frame; every write uses this size except the 64x32 frame in OneWriterWritesManyFrames
// and the zero-width case.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Rgb {
    int r, g, b;
};
// The image's quadrants: each corner of the picture has its own colour, so
// both a vertical and a horizontal flip show.
constexpr Rgb kTopLeft{220, 30, 30};
constexpr Rgb kTopRight{30, 200, 40};
constexpr Rgb kBottomLeft{30, 40, 220};
constexpr Rgb kBottomRight{230, 230, 230};

// The split is at kWidth/2 = 960 and kHeight/2 = 540, so for example x = 960, yFromTop = 539 lies
// right and top and gets kTopRight.
Rgb QuadrantColor(int x, int yFromTop) {
    const bool top = yFromTop < kHeight / 2, left = x < kWidth / 2;
    return top ? (left ? kTopLeft : kTopRight) : (left ? kBottomLeft : kBottomRight);
}

// The quadrant image in BGRA bytes, its rows stored in `order`.
std::vector<uint8_t> QuadrantImage(Platform::RowOrder order) {
    // Four bytes per pixel, 1920 * 1080 * 4 = 8,294,400 bytes, with the product taken in size_t
    // rather than int.
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    for (int row = 0; row < kHeight; ++row) {
        // With BottomFirst, stored row 0 holds the picture's bottom line (yFromTop 1079), so both
        // orders hold the same picture.
        const int yFromTop = order == Platform::RowOrder::TopFirst ? row : kHeight - 1 - row;
        for (int x = 0; x < kWidth; ++x) {
            const Rgb c = QuadrantColor(x, yFromTop);
            uint8_t* p = &pixels[(static_cast<size_t>(row) * kWidth + x) * 4];
            // Bytes go blue, green, red, then an alpha that is always 255.
            p[0] = static_cast<uint8_t>(c.b);
            p[1] = static_cast<uint8_t>(c.g);
            p[2] = static_cast<uint8_t>(c.r);
            p[3] = 255;
        }
    }
    return pixels;
}

class JpegWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name in the folder name keeps the tests' files apart; leftovers from an earlier
        // run are removed before the folder is made.
        dir = fs::temp_directory_path() /
              ("lumo-jpeg-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(JpegWriterTest, WritesA1920By1080FileWithTheTopRowFirst) {
    struct Case {
        const char* what;
        Platform::RowOrder order;
    };
    // The probes below are the same for both orders, so a writer that ignored the order would fail
    // one of the two cases with a flipped image.
    const Case cases[] = {
        {"rows stored top first", Platform::RowOrder::TopFirst},
        {"rows stored bottom first, as OpenGL reads them", Platform::RowOrder::BottomFirst},
    };
    // One writer serves both cases, each overwriting frame.jpeg.
    Platform::JpegWriter writer;
    ASSERT_TRUE(writer.IsReady()) << writer.GetLastError();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> pixels = QuadrantImage(c.order);
        const std::string path = (dir / "frame.jpeg").string();
        ASSERT_TRUE(writer.Write(path, pixels.data(), kWidth, kHeight, c.order)) << writer.GetLastError();

        const JpegImage image = JpegImage::Load(path);
        ASSERT_TRUE(image.error.empty()) << image.error;
        EXPECT_EQ(image.width, kWidth);
        EXPECT_EQ(image.height, kHeight);
        struct Probe {
            int x, y;
            Rgb expected;
        };
        // Points inside each quadrant, away from the edges where 4:2:0
        // chroma blends neighbours; the first row of the file is the top.
        const Probe probes[] = {
            {8, 0, kTopLeft},          {kWidth - 9, 0, kTopRight},
            {8, kHeight - 1, kBottomLeft}, {kWidth - 9, kHeight - 1, kBottomRight},
            {kWidth / 4, kHeight / 4, kTopLeft}, {3 * kWidth / 4, 3 * kHeight / 4, kBottomRight},
        };
        for (const Probe& p : probes) {
            const JpegImage::Pixel got = image.At(p.x, p.y);
            EXPECT_TRUE(Near(got, p.expected.r, p.expected.g, p.expected.b))
                << "at " << p.x << "," << p.y << ": r" << got.r << " g" << got.g << " b" << got.b;
        }
    }
}

TEST_F(JpegWriterTest, OneWriterWritesManyFrames) {
    Platform::JpegWriter writer;
    ASSERT_TRUE(writer.IsReady());
    const std::vector<uint8_t> pixels = QuadrantImage(Platform::RowOrder::TopFirst);
    // A small frame after a large one reuses the larger output buffer; a
    // large one after a small one grows it.
    const int sizes[][2] = {{kWidth, kHeight}, {64, 32}, {kWidth, kHeight}};
    for (int i = 0; i < 3; ++i) {
        const std::string path = (dir / ("f" + std::to_string(i) + ".jpeg")).string();
        // The 64x32 frame reads only the first 64 * 32 * 4 bytes of the full-size buffer, as
        // consecutive rows of 64 pixels.
        ASSERT_TRUE(writer.Write(path, pixels.data(), sizes[i][0], sizes[i][1], Platform::RowOrder::TopFirst))
            << writer.GetLastError();
        const JpegImage image = JpegImage::Load(path);
        ASSERT_TRUE(image.error.empty()) << image.error;
        EXPECT_EQ(image.width, sizes[i][0]);
        EXPECT_EQ(image.height, sizes[i][1]);
    }
}

TEST_F(JpegWriterTest, AFailedWriteSaysWhyAndLeavesNoFile) {
    struct Case {
        const char* what;
        std::string path;
        int width, height;
        const char* reason;  // part of the message
    };
    // Each case gives the path, the size and a fragment the error message must contain; the zero
    // width makes the "empty image" case fail before anything is written.
    std::vector<Case> cases = {
        {"folder missing", (dir / "no-such-folder" / "f.jpeg").string(), kWidth, kHeight, "No such file"},
        {"path is a folder", dir.string(), kWidth, kHeight, "Is a directory"},
        {"empty image", (dir / "empty.jpeg").string(), 0, kHeight, "no image"},
    };
    // /dev/full accepts the open and fails every write with "no space".
    if (fs::exists("/dev/full")) cases.push_back({"disk full", "/dev/full", kWidth, kHeight, "No space left"});

    Platform::JpegWriter writer;
    ASSERT_TRUE(writer.IsReady());
    const std::vector<uint8_t> pixels = QuadrantImage(Platform::RowOrder::TopFirst);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(writer.Write(c.path, pixels.data(), c.width, c.height, Platform::RowOrder::TopFirst));
        // The message must name the path as well as the reason, so a failure can be traced to its
        // file.
        EXPECT_NE(writer.GetLastError().find(c.path), std::string::npos) << writer.GetLastError();
        EXPECT_NE(writer.GetLastError().find(c.reason), std::string::npos) << writer.GetLastError();
    }
    // The refused empty image left no file behind.
    EXPECT_FALSE(fs::exists(dir / "empty.jpeg"));
    // The "path is a folder" case did not remove or replace the folder.
    EXPECT_TRUE(fs::is_directory(dir));
    // A device is never removed, only regular files the writer created.
    if (fs::exists("/dev/full")) {
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }

    // The writer is still good after failures.
    const std::string path = (dir / "after.jpeg").string();
    // After all those failures the same writer still writes a regular file.
    EXPECT_TRUE(writer.Write(path, pixels.data(), kWidth, kHeight, Platform::RowOrder::TopFirst));
    EXPECT_TRUE(fs::is_regular_file(path));
}

}  // namespace

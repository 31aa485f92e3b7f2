/*
 * Checks how the capture image of video-mode render targets is copied to memory: ReadCaptureImage
 * through each read path, the cases it refuses, and the CaptureImage object that owns a buffer and
 * refills it on each Read. Each test first paints the image with PaintHalves. It then checks
 * single pixels as four bytes in BGRA order with alpha 255, the first row in memory being the
 * image's bottom row. CaptureImageSize gives the byte count at four bytes per pixel.
 */
#include "frame/CaptureReadback.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame/RenderTargets.h"
#include "tests/support/GLContext.h"
#include "tests/support/LogCapture.h"

namespace {

class CaptureReadbackTest : public GLTest {};

// Clear takes 0xRRGGBB, so read back as BGRA kTopColor gives the bytes 40, 30, 200, 255.
constexpr uint32_t kTopColor = 0xC81E28;     // r 200, g 30, b 40
constexpr uint32_t kBottomColor = 0x1464DC;  // r 20, g 100, b 220

// Clears the upper and the lower half of the capture image to two colours.
void PaintHalves(RenderTargets& targets) {
    const int w = static_cast<int>(targets.GetSize().x), h = static_cast<int>(targets.GetSize().y);
    TheOpenGLAPI->BindFramebuffer(targets.screenFramebuffer);
    TheOpenGLAPI->SetViewport(0, 0, w, h, 0.0f, 1.0f);
    glEnable(GL_SCISSOR_TEST);
    // Scissor rectangles start at the bottom-left corner. With h = 1080 the top clear covers rows
    // 540 to 1079 and the bottom one covers rows 0 to 539; when h is odd, the extra row goes to
    // the top half.
    glScissor(0, h / 2, w, h - h / 2);  // OpenGL counts rows from the bottom
    TheOpenGLAPI->Clear(true, false, kTopColor);
    glScissor(0, 0, w, h / 2);
    TheOpenGLAPI->Clear(true, false, kBottomColor);
    glDisable(GL_SCISSOR_TEST);
}

// Byte 0 is blue and byte 2 is red, so kBottomColor 0x1464DC must read back as 220, 100, 20, 255.
void ExpectBgra(const uint8_t* p, uint32_t rgb) {
    EXPECT_EQ(p[0], rgb & 0xFF);
    EXPECT_EQ(p[1], (rgb >> 8) & 0xFF);
    EXPECT_EQ(p[2], (rgb >> 16) & 0xFF);
    EXPECT_EQ(p[3], 0xFF);
}

TEST_F(CaptureReadbackTest, EveryPathReadsTheWholeImageBottomRowFirst) {
    struct Case {
        const char* what;
        CaptureReadPath path;
    };
    const Case cases[] = {
        {"texture image", CaptureReadPath::TextureImage},
        {"capture framebuffer", CaptureReadPath::Framebuffer},
        {"automatic", CaptureReadPath::Automatic},
    };
    RenderTargets targets(Vec2{1280, 720}, true);
    const int w = RenderTargets::kCaptureWidth, h = RenderTargets::kCaptureHeight;
    ASSERT_EQ(CaptureImageSize(targets), static_cast<size_t>(w) * h * 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the texture-image path needs OpenGL 4.5. Without it, that case is skipped with a
        // printed note and the other two paths still run.
        if (c.path == CaptureReadPath::TextureImage && !GLEW_VERSION_4_5) {
            std::cout << "[          ] OpenGL 4.5 is missing: no texture image read-back\n";
            continue;
        }
        PaintHalves(targets);
        std::vector<uint8_t> pixels(CaptureImageSize(targets), 0);
        ASSERT_TRUE(ReadCaptureImage(targets, pixels.data(), pixels.size(), c.path));
        const size_t row = static_cast<size_t>(w) * 4;
        ExpectBgra(&pixels[0], kBottomColor);                          // first row, first pixel
        ExpectBgra(&pixels[row - 4], kBottomColor);                    // first row, last pixel
        ExpectBgra(&pixels[(h - 1) * row], kTopColor);                 // last row
        ExpectBgra(&pixels[(h - 1) * row + row - 4], kTopColor);       // the very last pixel
        // With h = 1080, row 540 is the first row of the top half and row 539 the last of the
        // bottom half, so these two checks bracket the seam.
        ExpectBgra(&pixels[(h / 2) * row + 4 * (w / 2)], kTopColor);   // just above the middle
        ExpectBgra(&pixels[(h / 2 - 1) * row], kBottomColor);          // just below it
    }
}

TEST_F(CaptureReadbackTest, RefusesWithoutACaptureImageOrRoom) {
    struct Case {
        const char* what;
        bool video;
        size_t bufferSize;
        const char* message;
    };
    // Four bytes per pixel. A buffer even one byte smaller than this must be refused.
    const size_t full = static_cast<size_t>(RenderTargets::kCaptureWidth) * RenderTargets::kCaptureHeight * 4;
    const Case cases[] = {
        {"live targets", false, full, "no capture image"},
        {"buffer one byte short", true, full - 1, "needs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Targets built without video mode have no capture image, so the first case fails even
        // though its buffer is full-size.
        RenderTargets targets(Vec2{640, 360}, c.video);
        std::vector<uint8_t> pixels(c.bufferSize, 0x5A);
        LogCapture log;
        EXPECT_FALSE(ReadCaptureImage(targets, pixels.data(), pixels.size()));
        EXPECT_EQ(log.Count(c.message, kLogError), 1) << log.All();
        // The buffer was filled with 0x5A, and a refused read must leave its last byte as it was.
        EXPECT_EQ(pixels.back(), 0x5A);  // nothing was written
    }
}

TEST_F(CaptureReadbackTest, CaptureImageReadsFrameAfterFrameAtTheTargetsSize) {
    struct Case {
        const char* what;
        Vec2 videoSize;
    };
    const Case cases[] = {
        {"the player's 1920 x 1080", {1920, 1080}},
        {"a tool's 480 x 270", {480, 270}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The third argument sets the video size. The image follows that size, not the 640 x 360
        // window.
        RenderTargets targets(Vec2{640, 360}, true, c.videoSize);
        CaptureImage image(targets);
        const int w = static_cast<int>(c.videoSize.x), h = static_cast<int>(c.videoSize.y);
        ASSERT_EQ(image.Width(), w);
        ASSERT_EQ(image.Height(), h);
        const uint8_t* const buffer = image.Pixels();
        PaintHalves(targets);
        ASSERT_TRUE(image.Read());
        const size_t row = static_cast<size_t>(w) * 4;
        ExpectBgra(image.Pixels(), kBottomColor);
        ExpectBgra(image.Pixels() + (h - 1) * row + row - 4, kTopColor);
        // The next frame lands in the same buffer.
        TheOpenGLAPI->BindFramebuffer(targets.screenFramebuffer);
        TheOpenGLAPI->Clear(true, false, kTopColor);
        ASSERT_TRUE(image.Read());
        // Read refills the buffer the image had before its first Read, so a pointer taken then
        // stays valid across frames.
        EXPECT_EQ(image.Pixels(), buffer);
        ExpectBgra(image.Pixels(), kTopColor);
    }
    // Targets without video mode give an image of width 0, and its Read fails with one logged
    // error.
    RenderTargets live(Vec2{640, 360}, false);
    CaptureImage none(live);
    LogCapture log;
    EXPECT_EQ(none.Width(), 0);
    EXPECT_FALSE(none.Read());
    EXPECT_EQ(log.Count("no capture image", kLogError), 1) << log.All();
}

}  // namespace

/*
 * Checks RenderTargets on a GL context in four ways. Every framebuffer must be complete, and each
 * texture must have the size its mode gives. Each Bind method must set the draw framebuffer, the
 * viewport and only its own fields of GlobalValues. The ping-pong pair must alternate on each
 * swap, and Present must scale the video-sized image into the window. Texture sizes are read
 * straight from OpenGL rather than from the Texture objects, and the first test resets the cached
 * render state after each case.
 */
#include "render/Texture.h"
#include "frame/RenderTargets.h"

#include <gtest/gtest.h>

#include <vector>

#include "shaders/GlobalUniforms.h"
#include "tests/support/GLContext.h"
#include "tests/support/LogCapture.h"

namespace {

class RenderTargetsTest : public GLTest {};

// Width and height of level 0, for plain and multisampled textures alike.
std::pair<int, int> SizeOf(const Texture* texture) {
    GLint w = 0, h = 0;
    const GLenum target = texture->multisampled ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
    glBindTexture(target, texture->glName);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &h);
    glBindTexture(target, 0);
    return {w, h};
}

TEST_F(RenderTargetsTest, EveryTargetIsCompleteAndSizedInBothModes) {
    struct Case {
        const char* what;
        Vec2 output;
        bool video;
        Vec2 videoSize;
        int width, height;
    };
    // The player's video size. The second case keeps a 1280 x 720 window to show that video mode
    // renders at this size regardless of the window.
    const Vec2 playerVideo{1920, 1080};
    const Case cases[] = {
        {"live 1280 x 720", {1280, 720}, false, playerVideo, 1280, 720},
        {"video in a 1280 x 720 window", {1280, 720}, true, playerVideo, 1920, 1080},
        {"video at another size than the player's", {1280, 720}, true, {480, 270}, 480, 270},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        RenderTargets targets(c.output, c.video, c.videoSize);
        EXPECT_EQ(log.Count("Framebuffer incomplete"), 0) << log.All();
        EXPECT_EQ(targets.GetSize().x, static_cast<float>(c.width));
        EXPECT_EQ(targets.GetSize().y, static_cast<float>(c.height));

        std::vector<uint32_t> framebuffers = {targets.mainFramebuffer,   targets.mainColorFramebuffer,
                                              targets.dofFramebuffer,    targets.secondaryFramebuffer,
                                              targets.squareFramebuffer, targets.shadowFramebuffer,
                                              targets.pingPongFramebuffer[0], targets.pingPongFramebuffer[1]};
        // Only video mode has a screen framebuffer of its own. In live mode it is 0, the window's,
        // as checked just below.
        if (c.video) framebuffers.push_back(targets.screenFramebuffer);
        for (uint32_t f : framebuffers) {
            ASSERT_NE(f, 0u);
            glBindFramebuffer(GL_FRAMEBUFFER, f);
            EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE)) << f;
        }
        EXPECT_EQ(targets.screenFramebuffer == 0, !c.video);
        EXPECT_EQ(targets.captureColor != nullptr, c.video);

        // These textures follow the render size: the window in live mode and the video size
        // otherwise, for example 480 x 270 in the last case.
        for (const Texture* t : {targets.mainDepth, targets.mainColor, targets.dofColor, targets.secondaryColor,
                                 targets.pingPongColor[0], targets.pingPongColor[1]})
            EXPECT_EQ(SizeOf(t), std::make_pair(c.width, c.height));
        if (c.video) {
            EXPECT_EQ(SizeOf(targets.captureColor), std::make_pair(c.width, c.height));
        }
        // The square and shadow targets have fixed sizes, 1024 and 2048, whatever the mode.
        for (const Texture* t : {targets.squareDepth, targets.squareColor1, targets.squareColor2})
            EXPECT_EQ(SizeOf(t), std::make_pair(1024, 1024));
        EXPECT_EQ(SizeOf(targets.shadowDepth), std::make_pair(2048, 2048));
        EXPECT_TRUE(targets.mainDepth->multisampled && targets.mainColor->multisampled && targets.dofColor->multisampled);
        EXPECT_FALSE(targets.secondaryColor->multisampled);
        EXPECT_EQ(targets.mainColor->format, kTextureRGBA16F);
        EXPECT_EQ(targets.mainDepth->format, kTextureDepth32F);
        TheOpenGLAPI->ResetRenderState();
    }
}

TEST_F(RenderTargetsTest, EachBindingWritesItsRowOfTheRecord) {
    RenderTargets targets({1280, 720}, false);
    // kUnchanged points at a local texture that no binding can hand out, and -7 is neither a size
    // nor a count. A field that still holds either one was therefore left alone by the binding.
    const Texture unchangedTexture{};
    const Texture* const kUnchanged = &unchangedTexture;
    constexpr float kUnchangedFloat = -7.0f;
    const float recip2048 = 1.0f / 2048;

    struct Row {
        const char* what;
        // This is a pointer to a member function, called in the loop as
        // (targets.*row.bind)(values), so a single loop can check every binding.
        void (RenderTargets::*bind)(GlobalValues&);
        uint32_t framebuffer;
        int width, height;
        const Texture* depthSource;
        const Texture* gbufferSource;
        float sampleCount;
        const Texture* secondary;
        float shadowRecip;
        const Texture* square1;
        const Texture* square2;
    };
    // Reading across the rows: the screen binding offers main depth and colour for sampling but
    // leaves the sample count, secondary texture and shadow reciprocal alone. The main binding
    // nulls both sources, while the colour-only binding nulls just the colour and keeps mainDepth
    // readable. The shadow map clears the secondary texture, and the square binding writes nothing
    // but the size.
    const Row rows[] = {
        {"screen", &RenderTargets::BindScreen, 0, 1280, 720, targets.mainDepth, targets.mainColor, kUnchangedFloat,
         kUnchanged, kUnchangedFloat, targets.squareColor1, targets.squareColor2},
        {"main", &RenderTargets::BindMain, targets.mainFramebuffer, 1280, 720, nullptr, nullptr, 1.0f,
         targets.secondaryColor, recip2048, targets.squareColor1, targets.squareColor2},
        {"main colour only", &RenderTargets::BindMainColorOnly, targets.mainColorFramebuffer, 1280, 720,
         targets.mainDepth, nullptr, 1.0f, targets.secondaryColor, recip2048, targets.squareColor1,
         targets.squareColor2},
        {"shadow map", &RenderTargets::BindShadowMap, targets.shadowFramebuffer, 2048, 2048, nullptr, nullptr, 1.0f,
         nullptr, recip2048, targets.squareColor1, targets.squareColor2},
        {"square", &RenderTargets::BindSquare, targets.squareFramebuffer, 1024, 1024, nullptr, nullptr,
         kUnchangedFloat, kUnchanged, kUnchangedFloat, kUnchanged, kUnchanged},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        GlobalValues values{};
        // Sentinels go into every field a binding might write. gTime is set as well, and the check
        // that it still reads 3 shows that no binding touches it.
        values.gGBufferSampleCount = values.gSkylightTextureSizeRecip = kUnchangedFloat;
        values.gDepthBufferSource = values.gGBufferSourceA = values.gSecondaryTexture = kUnchanged;
        values.gSquareTexture1 = values.gSquareTexture2 = kUnchanged;
        values.gTime = 3.0f;

        (targets.*row.bind)(values);
        // For the screen binding in live mode, the expected framebuffer is 0, the window itself.
        EXPECT_EQ(static_cast<uint32_t>(GetInt(GL_DRAW_FRAMEBUFFER_BINDING)), row.framebuffer);
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], row.width);
        EXPECT_EQ(viewport[3], row.height);
        EXPECT_EQ(values.gRenderTargetSize.x, static_cast<float>(row.width));
        EXPECT_EQ(values.gRenderTargetSize.y, static_cast<float>(row.height));
        EXPECT_EQ(values.gRenderTargetSizeRecip.x, 1.0f / static_cast<float>(row.width));
        EXPECT_EQ(values.gRenderTargetSizeRecip.y, 1.0f / static_cast<float>(row.height));
        EXPECT_EQ(values.gDepthBufferSource, row.depthSource);
        EXPECT_EQ(values.gGBufferSourceA, row.gbufferSource);
        EXPECT_EQ(values.gGBufferSampleCount, row.sampleCount);
        EXPECT_EQ(values.gSecondaryTexture, row.secondary);
        EXPECT_EQ(values.gSkylightTextureSizeRecip, row.shadowRecip);
        EXPECT_EQ(values.gSquareTexture1, row.square1);
        EXPECT_EQ(values.gSquareTexture2, row.square2);
        EXPECT_EQ(values.gTime, 3.0f);
    }

    // The square target after the main one keeps what the main binding wrote.
    GlobalValues values{};
    // BindSquare writes only the size fields, so the secondary texture and the sample count of 1
    // set by BindMain survive it.
    targets.BindMain(values);
    targets.BindSquare(values);
    EXPECT_EQ(values.gSecondaryTexture, targets.secondaryColor);
    EXPECT_EQ(values.gGBufferSampleCount, 1.0f);

    // On freshly built targets, framebuffer 1 is the other one and its colour texture is the
    // latest. Each swap exchanges the roles, so two swaps return to the starting state.
    const uint32_t current = targets.CurrentPingPongFramebuffer();
    EXPECT_EQ(targets.OtherPingPongFramebuffer(), targets.pingPongFramebuffer[1]);
    EXPECT_EQ(targets.LatestPingPongTexture(), targets.pingPongColor[1]);
    targets.SwapPingPong();
    EXPECT_EQ(targets.CurrentPingPongFramebuffer(), targets.pingPongFramebuffer[1]);
    EXPECT_EQ(targets.LatestPingPongTexture(), targets.pingPongColor[0]);
    targets.SwapPingPong();
    EXPECT_EQ(targets.CurrentPingPongFramebuffer(), current);
}

// Video mode renders at 1920 × 1080 and Present scales the capture image
// into the window.
TEST_F(RenderTargetsTest, PresentScalesTheCaptureIntoTheWindow) {
    RenderTargets targets({1280, 720}, true);
    GlobalValues values{};
    targets.BindScreen(values);
    // In video mode BindScreen sizes to the 1920 x 1080 video, not to the 1280 x 720 window.
    EXPECT_EQ(values.gRenderTargetSize.x, 1920.0f);
    TheOpenGLAPI->Clear(true, false, 0x20C040);
    targets.Present();

    // Reading the window's framebuffer 0 at the opposite corners (0,0) and (1279,719) shows that
    // the cleared 1920 x 1080 image covers the whole 1280 x 720 window.
    TheOpenGLAPI->BindFramebuffer(0);
    uint8_t corner[4] = {}, far[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
    glReadPixels(1279, 719, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, far);
    for (const uint8_t* p : {corner, far}) {
        EXPECT_EQ(p[0], 0x20);
        EXPECT_EQ(p[1], 0xC0);
        EXPECT_EQ(p[2], 0x40);
    }
}

}  // namespace

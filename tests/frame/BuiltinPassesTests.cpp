// The built-in passes on the headless context: which programs exist after
// construction, and the post-processing chain run on a known frame, checked
// through the globals it writes and the pixels it leaves in the ping-pong
// buffers and on the screen target.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "frame/BuiltinPasses.h"
#include "render/VertexFormat.h"
#include "render/MeshBuffer.h"
#include "render/OpenGLAPI.h"
#include "frame/RenderTargets.h"
#include "shaders/GlobalUniforms.h"
#include "shaders/Pass.h"
#include "shaders/StubNode.h"
#include "tests/shaders/StubTestSupport.h"
#include "tests/support/EngineStubs.h"

namespace {

class BuiltinPassesTest : public EngineStubsTest {
protected:
    void TearDown() override {
        TheOpenGLAPI->ResetRenderState();
        EngineStubsTest::TearDown();
    }

    // A 1920 × 1080 frame (video mode, whatever the window): black, with a
    // bright square of 200 × 200 pixels in the middle, in the main target.
    static void DrawKnownFrame(RenderTargets& targets, GlobalValues& values) {
        targets.BindMain(values);
        TheOpenGLAPI->Clear(true, true, 0x000000);
        glEnable(GL_SCISSOR_TEST);
        glScissor(860, 440, 200, 200);
        glClearColor(4.f, 4.f, 4.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0.f, 0.f, 0.f, 1.f);  // what the layer's cache holds
        glDisable(GL_SCISSOR_TEST);
    }

    static std::vector<float> ReadFloats(uint32_t framebuffer, int x, int y) {
        std::vector<float> rgba(4);
        TheOpenGLAPI->BindFramebuffer(framebuffer);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, rgba.data());
        return rgba;
    }
};

TEST_F(BuiltinPassesTest, ConstructionCompilesTheFullScreenPassesButNotTheShadowPass) {
    LogCapture log;
    BuiltinPasses passes;
    EXPECT_EQ(CountExact(log, kLogInfo, "Pass::Operate", "Building shader program..."), 5) << log.All();
    EXPECT_EQ(log.CountLevel(kLogError) + log.CountLevel(kLogWarning), 0) << log.All();
    for (Pass* pass : {passes.blurHorizontalFirstPass.get(), passes.blurHorizontalPass.get(),
                       passes.blurVerticalPass.get(), passes.blendPass.get(), passes.depthOfFieldPass.get()}) {
        EXPECT_TRUE(pass->HasProgram());
        EXPECT_FALSE(pass->renderState.depthTest);
        EXPECT_EQ(pass->blending.Get(), 1.0f);
        EXPECT_EQ(pass->faceMode.Get(), 0.5f);
    }
    EXPECT_FALSE(passes.shadowPass->HasProgram());
    EXPECT_TRUE(passes.shadowPass->renderState.depthTest);
    EXPECT_EQ(passes.shadowPass->blending.Get(), 0.0f);
    EXPECT_EQ(passes.shadowPass->faceMode.Get(), 1.0f);
    ASSERT_NE(passes.quad, nullptr);
    EXPECT_EQ(passes.quad->vertexCount, 4u);
    EXPECT_EQ(passes.quad->indexCount, 6u);

    // The shadow pass compiles when first bound.
    GlobalValues values{};
    passes.shadowPass->Bind(values);
    EXPECT_TRUE(passes.shadowPass->HasProgram()) << log.All();
}

TEST(BuiltinPassesHalvings, CountIsCeilLog2OfTheWidthOver256) {
    const std::pair<int, int> rows[] = {{1920, 3}, {1280, 3}, {2048, 3}, {1024, 2}, {257, 1},
                                        {256, 0},  {100, 0},  {0, 0},    {-5, 0}};
    for (const auto& [width, halvings] : rows) EXPECT_EQ(BuiltinPasses::HalvingCount(width), halvings) << width;
}

TEST_F(BuiltinPassesTest, ChainOnA1920By1080FrameBlursAtAnEighthAndBlendsOntoTheScreen) {
    BuiltinPasses& passes = BuiltinPassesUp();
    RenderTargets targets(Vec2{1280.f, 720.f}, true);
    GlobalValues values{};
    DrawKnownFrame(targets, values);
    values.gPPDofEnabled = 0.f;
    values.gDepthBufferSource = nullptr;
    const int startIndex = targets.pingPongIndex;

    passes.PostProcess(targets, values);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    EXPECT_EQ(values.gPPGaussRelativeSize, (Vec2{0.125f, 0.125f}));
    EXPECT_EQ(values.gPPGaussPixelSize, (Vec2{1.f / 1920.f, 1.f / 1080.f}));
    EXPECT_EQ(values.gGBufferSourceA, targets.mainColor);
    EXPECT_EQ(values.gDepthBufferSource, nullptr);  // no depth of field
    EXPECT_EQ(values.gPPGauss, targets.LatestPingPongTexture());
    // One resolve, three halvings and two blur draws: six swaps.
    EXPECT_EQ(targets.pingPongIndex, startIndex);  // an even number of swaps
    // The screen target stays bound for what draws after post-processing.
    EXPECT_EQ(TheOpenGLAPI->CachedDrawFramebuffer(), targets.screenFramebuffer);

    // The blurred glow fills the 240 × 135 corner of the latest buffer; the
    // rest was cleared to black. Its bright square sits at the corner's middle.
    const uint32_t blurred = targets.OtherPingPongFramebuffer();
    EXPECT_GT(ReadFloats(blurred, 120, 67)[0], 0.5f);
    EXPECT_EQ(ReadFloats(blurred, 400, 300)[0], 0.f);
    EXPECT_EQ(ReadFloats(blurred, 245, 67)[0], 0.f);
    EXPECT_EQ(ReadFloats(blurred, 120, 140)[0], 0.f);

    // The screen: white in the square, a glow just outside it fading with
    // distance, black far away.
    std::vector<unsigned char> row(1920 * 4);
    TheOpenGLAPI->BindFramebuffer(targets.screenFramebuffer);
    glReadPixels(0, 540, 1920, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    auto red = [&](int x) { return static_cast<int>(row[static_cast<size_t>(x) * 4]); };
    EXPECT_GE(red(960), 250);
    EXPECT_GT(red(1075), 40);  // 15 pixels outside the square
    EXPECT_GT(red(1075), red(1110));
    EXPECT_GT(red(1110), red(1200));
    EXPECT_LE(red(100), 2);
    // Symmetric about the square's centre, within the dither.
    EXPECT_NEAR(red(1075), red(844), 6);
}

TEST_F(BuiltinPassesTest, DepthOfFieldFlagChoosesTheSourceOfTheSharpImage) {
    BuiltinPasses& passes = BuiltinPassesUp();
    RenderTargets targets(Vec2{320.f, 180.f}, false);
    struct Row {
        float flag;
        bool depthOfField;
    };
    const Row rows[] = {{0.f, false}, {0.49f, false}, {0.5f, true}, {1.f, true},
                        {std::numeric_limits<float>::quiet_NaN(), true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flag);
        GlobalValues values{};
        targets.BindMain(values);
        values.gPPDofEnabled = row.flag;
        values.gDepthBufferSource = nullptr;
        passes.PostProcess(targets, values);
        EXPECT_EQ(values.gGBufferSourceA, row.depthOfField ? targets.dofColor : targets.mainColor);
        EXPECT_EQ(values.gDepthBufferSource, row.depthOfField ? targets.mainDepth : nullptr);
        // 320 wide: one halving.
        EXPECT_EQ(values.gPPGaussRelativeSize, (Vec2{0.5f, 0.5f}));
    }
}

TEST_F(BuiltinPassesTest, WithoutABlurProgramTheBlendStillDrawsTheResolvedImage) {
    BuiltinPasses passes;
    passes.blurVerticalPass->fragmentShader.Connect(nullptr);
    passes.blurVerticalPass->Evaluate();
    ASSERT_FALSE(passes.blurVerticalPass->HasProgram());

    RenderTargets targets(Vec2{1280.f, 720.f}, true);
    GlobalValues values{};
    DrawKnownFrame(targets, values);
    values.gPPGaussRelativeSize = Vec2{-1.f, -1.f};
    const int startIndex = targets.pingPongIndex;
    passes.PostProcess(targets, values);

    EXPECT_EQ(targets.pingPongIndex, 1 - startIndex);  // the resolve only
    EXPECT_EQ(values.gPPGaussRelativeSize, (Vec2{-1.f, -1.f}));
    EXPECT_EQ(values.gPPGauss, targets.LatestPingPongTexture());
    EXPECT_EQ(ReadFloats(targets.OtherPingPongFramebuffer(), 960, 540)[0], 4.f);  // the full-size resolve

    std::vector<unsigned char> row(1920 * 4);
    TheOpenGLAPI->BindFramebuffer(targets.screenFramebuffer);
    glReadPixels(0, 540, 1920, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    EXPECT_GE(row[960 * 4], 250);
    EXPECT_LE(row[1075 * 4], 2);  // no glow
}

TEST_F(BuiltinPassesTest, ShutdownReleasesThePassesAndTheLibraryStubsAndClearsEveryPointer) {
    BuiltinPassesUp();
    std::weak_ptr<Pass> blend = TheBuiltinPasses->blendPass;
    std::weak_ptr<Pass> shadow = TheBuiltinPasses->shadowPass;
    std::weak_ptr<StubNode> uber = TheStubLibrary->Find("uber");
    std::weak_ptr<StubNode> fullscreen = TheStubLibrary->Find("postprocess/fullscreen-vertex");
    LogCapture log;
    EngineShutdown();
    EXPECT_EQ(TheBuiltinPasses, nullptr);
    EXPECT_EQ(TheStubLibrary, nullptr);
    EXPECT_EQ(TheVertexFormatRegistry, nullptr);
    EXPECT_EQ(TheOpenGLAPI, nullptr);
    EXPECT_TRUE(blend.expired());
    EXPECT_TRUE(shadow.expired());
    EXPECT_TRUE(uber.expired());
    EXPECT_TRUE(fullscreen.expired());
    EXPECT_EQ(log.CountLevel(kLogError), 0) << log.All();

    // Back up for the tests that follow; the library starts out empty.
    ASSERT_TRUE(EngineStartup());
    ASSERT_NE(TheStubLibrary, nullptr);
    EXPECT_TRUE(TheStubLibrary->Stubs().empty());
    EXPECT_EQ(TheBuiltinPasses, nullptr);
    TheOpenGLAPI->ResetRenderState();
}

}  // namespace

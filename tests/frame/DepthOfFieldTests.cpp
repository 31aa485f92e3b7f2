// The library's depth of field on a known frame: what it keeps sharp, what it
// blurs and how far. The frame is drawn into the main target by scissored
// clears of colour and depth, the post-processing runs with depth of field on,
// and its image (the depth-of-field target, resolved) is read back. At 1080
// lines the blur is in pixels as given.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "frame/BuiltinPasses.h"
#include "frame/RenderTargets.h"
#include "nodes/scene/SceneMath.h"
#include "render/OpenGLAPI.h"
#include "shaders/GlobalUniforms.h"
#include "tests/support/EngineStubs.h"

namespace {

constexpr float kNear = 0.5f;
constexpr float kFar = 1000.0f;
constexpr float kFocus = 10.0f;
constexpr float kBlur = 8.0f;         // the far background's radius, in pixels of a 1080-line frame
constexpr float kBackground = 800.0f;  // radius 8 * 790 / 800 = 7.9 pixels
constexpr float kNearby = 5.0f;       // radius 8 * 5 / 5 = 8 pixels

struct Rgb {
    float r, g, b;
};

class DepthOfFieldTest : public EngineStubsTest {
protected:
    void SetUp() override {
        EngineStubsTest::SetUp();
        targets = std::make_unique<RenderTargets>(Vec2{320.f, 180.f}, true);  // video mode: 1920 x 1080
        projection = SceneMath::Perspective(0.8f, 16.0f / 9.0f, kNear, kFar);
        targets->BindMain(values);
        Fill(0, 0, 1920, 1080, {0, 0, 0}, kBackground);
    }
    void TearDown() override {
        targets.reset();
        TheOpenGLAPI->ResetRenderState();
        EngineStubsTest::TearDown();
    }

    // The depth the projection gives a point `distance` in front of the camera.
    float DepthAt(float distance) const {
        const float* m = projection.m;  // row by row
        const float z = m[10] * -distance + m[11];
        const float w = m[14] * -distance + m[15];
        return 0.5f * z / w + 0.5f;
    }
    // A rectangle of the main target in one colour at one distance.
    void Fill(int x, int y, int w, int h, Rgb colour, float distance) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, y, w, h);
        glClearColor(colour.r, colour.g, colour.b, 1.f);
        glClearDepth(DepthAt(distance));
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearColor(0.f, 0.f, 0.f, 1.f);
        glClearDepth(1.0);
        glDisable(GL_SCISSOR_TEST);
    }
    // Runs the post-processing with depth of field and reads its image back.
    void Process() {
        values.gPPDofEnabled = 1.f;
        values.gPPDofFocusDistance = kFocus;
        values.gPPDofBlur = kBlur;
        values.gProjection = projection;
        BuiltinPassesUp().PostProcess(*targets, values);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        TheOpenGLAPI->BlitFramebuffer(targets->dofFramebuffer, targets->secondaryFramebuffer, 0, 0, 1920, 1080, 0, 0,
                                      1920, 1080);
        image.assign(1920 * 1080 * 4, 0.f);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, targets->secondaryFramebuffer);
        glReadPixels(0, 0, 1920, 1080, GL_RGBA, GL_FLOAT, image.data());
    }
    Rgb At(int x, int y) const {
        const float* p = &image[(static_cast<size_t>(y) * 1920 + x) * 4];
        return {p[0], p[1], p[2]};
    }

    std::unique_ptr<RenderTargets> targets;
    GlobalValues values{};
    Matrix projection;
    std::vector<float> image;
};

TEST_F(DepthOfFieldTest, InFocusStaysSharpAndWhatLiesBeforeOrBehindIsBlurredByItsDistance) {
    Fill(400, 400, 100, 100, {0, 1, 0}, kFocus);     // in focus: green
    Fill(1000, 400, 100, 100, {1, 0, 0}, kNearby);   // before the focus: red
    Fill(1400, 300, 4, 400, {1, 1, 1}, kBackground);  // a thin white bar far behind
    Fill(800, 800, 1, 1, {30, 30, 30}, kBackground);  // a highlight far behind
    Process();

    // In focus, every pixel keeps its colour, to its very edge.
    for (int x : {400, 401, 450, 498, 499}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(At(x, 450).g, 1.f);
        EXPECT_EQ(At(x, 450).r, 0.f);
    }
    // It does not bleed into the blurred background around it.
    for (int x : {396, 503}) EXPECT_LT(At(x, 450).g, 0.02f) << x;

    // What lies before the focus spreads over the background behind it, to
    // about its radius, and the edge of its own colour softens inside.
    EXPECT_GT(At(1096, 450).r, 0.5f);
    EXPECT_LT(At(1096, 450).r, 1.f);
    EXPECT_GT(At(1103, 450).r, 0.05f);
    EXPECT_EQ(At(1112, 450).r, 0.f);

    // The bar far behind is spread over its radius on both sides, and its
    // middle darkens: averaged down a stretch of it, against the taps' grain.
    auto column = [&](int x) {
        float sum = 0;
        for (int y = 450; y < 550; ++y) sum += At(x, y).b;
        return sum / 100;
    };
    EXPECT_LT(column(1401), 0.6f);
    EXPECT_GT(column(1401), 0.2f);
    EXPECT_GT(column(1396), 0.05f);
    EXPECT_GT(column(1408), 0.05f);
    EXPECT_EQ(column(1390), 0.f);
    EXPECT_EQ(column(1413), 0.f);

    // The highlight becomes a disc of light of that radius: bright around
    // it, nothing past the radius.
    float disc = 0, outside = 0;
    for (int y = 780; y <= 820; ++y) {
        for (int x = 780; x <= 820; ++x) {
            const float d = std::hypot(static_cast<float>(x - 800), static_cast<float>(y - 800));
            if (d >= 2 && d <= 6) disc += At(x, y).r;
            if (d >= 10) outside += At(x, y).r;
        }
    }
    EXPECT_GT(disc, 10.f);
    EXPECT_EQ(outside, 0.f);
}

}  // namespace

/*
 * Renders a scene on the headless GL context and reads back pixels and the global uniform values
 * it writes. The fixture builds one drawable whose material uses the same additive tint pass for
 * the shadow, solid and Z post-pass stages, so the red read in the middle of the frame counts the
 * draws that reached the frame's target. The tests check which stages run for each target and
 * Z-prepass setting, the sky light's and camera's matrices, time, depth of field, degenerate light
 * inputs and a scene without a camera.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/EngineEvents.h"
#include "nodes/scene/SceneMath.h"
#include "nodes/scene/SceneNode.h"
#include "render/OpenGLAPI.h"
#include "frame/RenderTargets.h"
#include "shaders/GlobalUniforms.h"
#include "tests/nodes/scene/RenderSupport.h"

namespace {

using namespace scene_test;

// A scene whose one drawable paints an additive eighth of white in every
// stage over the middle of the view, rendered into small live targets.
class SceneRenderTest : public GLTest {
protected:
    // An ASSERT inside a helper only leaves that helper, so HasFatalFailure is checked after each
    // one before going on.
    void SetUp() override {
        GLTest::SetUp();
        if (HasFatalFailure()) return;
        EnsureStubLibrary();
        if (HasFatalFailure()) return;
        targets = std::make_unique<RenderTargets>(Vec2{64, 64}, false);
        // An additive eighth per draw: three draws read 0.375, two read 0.25, one reads 0.125.
        auto pass = MakeTintPass({0.125f, 0.125f, 0.125f, 0.125f}, kBlendingAdditive);
        auto drawable = CreateAs<Drawable>("Drawable");
        // The rectangle is large enough to cover the middle pixel that MiddleRed reads.
        ASSERT_TRUE(drawable->mesh.Connect(MakeRectangle(-20, -20, 20, 20)));
        ASSERT_TRUE(drawable->material.Connect(MakeMaterial(pass, pass, pass)));
        scene = CreateAs<SceneNode>("Scene");
        camera = CreateAs<CameraNode>("Camera");
        ASSERT_TRUE(scene->camera.Connect(camera));
        ASSERT_TRUE(scene->drawables.Connect(drawable));
        // -7 is a value the scene does not write here, so a test can tell whether Render set the
        // depth-of-field globals or left them alone.
        values.gPPDofEnabled = values.gPPDofFocusDistance = values.gPPDofBlur = -7;
    }
    void TearDown() override {
        // The scene and targets are released before the base teardown, and the render state is
        // reset so the next test starts from the defaults.
        scene.reset();
        targets.reset();
        TheOpenGLAPI->ResetRenderState();
        GLTest::TearDown();
    }
    // Clears the frame's target the way a clip does, then renders.
    void RenderFrame() {
        // The same threshold as the scene's own choice of target, so the clear lands in the target
        // it draws into.
        if (values.gDirectToSquare > 0.5f)
            targets->BindSquare(values);
        else
            targets->BindMain(values);
        // Clearing to black makes all red read back come from the draws.
        TheOpenGLAPI->Clear(true, true, 0x000000);
        scene->SetSceneTime(0);
        scene->Render(*targets, values);
    }
    // Red in the middle of the main target (resolved) or of the square target.
    float MiddleRed(bool square) {
        float rgba[4] = {};
        uint32_t source = targets->squareFramebuffer;
        int x = RenderTargets::kSquareSize / 2, y = x;
        // The main target is read through a blit into the secondary framebuffer, at its middle
        // pixel of 32, 32.
        if (!square) {
            TheOpenGLAPI->BlitFramebuffer(targets->mainFramebuffer, targets->secondaryFramebuffer, 0, 0, 64, 64, 0,
                                          0, 64, 64);
            source = targets->secondaryFramebuffer;
            x = y = 32;
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, rgba);
        // The raw GL binding made just above is undone so it does not carry over into later
        // renders.
        TheOpenGLAPI->ResetRenderState();
        return rgba[0];
    }
    // An untouched depth buffer reads 1, so a depth clearly below that shows the shadow stage drew
    // there.
    float ShadowDepthInTheMiddle() {
        float depth = 0;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, targets->shadowFramebuffer);
        glReadPixels(RenderTargets::kShadowMapSize / 2, RenderTargets::kShadowMapSize / 2, 1, 1, GL_DEPTH_COMPONENT,
                     GL_FLOAT, &depth);
        TheOpenGLAPI->ResetRenderState();
        return depth;
    }

    std::unique_ptr<RenderTargets> targets;
    std::shared_ptr<SceneNode> scene;
    std::shared_ptr<CameraNode> camera;
    // Filled in by Render; each test reads the globals back from it.
    GlobalValues values{};
};

// With a disableZPrepass of 0.5 the prepass is already off. The square target drops the Z
// post-pass, and the shadow stage draws only into the shadow map, so it adds no red.
TEST_F(SceneRenderTest, StagesRunByZPrepassAndTarget) {
    struct Case {
        const char* what;
        float disableZPrepass;
        bool square;
        float red;  // an eighth per draw into the frame's target
        bool dofWritten;
    };
    const Case cases[] = {
        {"prepass, solid and Z post-pass", 0, false, 0.375f, true},
        {"prepass disabled", 1, false, 0.25f, true},
        {"square target: no Z post-pass", 0, true, 0.25f, false},
        {"square target without prepass", 0.5f, true, 0.125f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The sentinels are set again for each case, because the previous case may have written
        // them.
        values.gPPDofEnabled = values.gPPDofFocusDistance = values.gPPDofBlur = -7;
        values.gDirectToSquare = c.square ? 1.0f : 0.0f;
        scene->disableZPrepass.Default().SetValue(c.disableZPrepass);
        RenderFrame();
        EXPECT_FLOAT_EQ(MiddleRed(c.square), c.red);
        EXPECT_LT(ShadowDepthInTheMiddle(), 0.99f) << "the shadow stage drew into the shadow map";
        if (c.dofWritten) {
            EXPECT_EQ(values.gPPDofEnabled, 0.0f);
            EXPECT_EQ(values.gPPDofFocusDistance, 50.0f);
            EXPECT_EQ(values.gPPDofBlur, 10.0f);
        } else {
            EXPECT_EQ(values.gPPDofBlur, -7.0f);
        }
        // Every case expects the shadow map's depth texture to be bound as the sky light texture.
        EXPECT_EQ(values.gSkylightTexture, targets->shadowDepth);
    }
}

TEST_F(SceneRenderTest, LightFollowsTheCameraTargetAndTimeIsGlobal) {
    // gTime comes from the frame time fired here and not from the scene time of 0 that RenderFrame
    // passes in.
    FrameTimeEvent().Fire(7.5f);
    camera->target.Default().SetValue(Vec3{5, 6, 7});
    camera->distance.Default().SetValue(30);
    scene->skylightDirection.Default().SetValue(Vec3{1, 2, 2});
    values.gSkylightDirection = Vec3{};
    RenderFrame();

    EXPECT_EQ(values.gTime, 7.5f);  // not the clip time pushed in
    // The light's view maps the camera's target to d = normalize(direction): the box is centred on it.
    const Vec3 seen = SceneMath::TransformPoint(values.gSkylightCamera, Vec3{5, 6, 7});
    // normalize((1, 2, 2)) = (1, 2, 2) / 3, since the length is 3.
    EXPECT_NEAR(seen.x, 1.0f / 3, 1e-5f);
    EXPECT_NEAR(seen.y, 2.0f / 3, 1e-5f);
    EXPECT_NEAR(seen.z, 2.0f / 3, 1e-5f);
    EXPECT_EQ(values.gSkylightProjection, SceneMath::OrthographicBox({30, 30, 50}));
    EXPECT_EQ(values.gSkylightDirection, (Vec3{1, 2, 2}));  // as given, not normalised
    EXPECT_FLOAT_EQ(values.gSkylightAmbient, 0.2f);
    EXPECT_EQ(values.gSkylightSpread, 10.0f);
    EXPECT_EQ(values.gSkylightSampleSpread, 5.0f);
    EXPECT_EQ(values.gSkylightColor, (Vec3{1, 1, 1}));
    // The camera's matrices are back in gCamera and gProjection.
    const Vec3 target = SceneMath::TransformPoint(values.gCamera, Vec3{5, 6, 7});
    // The camera sits 30 units from its target, so the target lands 30 units in front of it, on
    // -Z.
    EXPECT_NEAR(target.z, -30.0f, 1e-4f);
    EXPECT_EQ(values.gWorld, SceneMath::Identity());
}

TEST_F(SceneRenderTest, StraightDownLightTakesTheFallbackSide) {
    scene->skylightDirection.Default().SetValue(Vec3{0, -1, 0});
    RenderFrame();
    // Rows S = (0, 0, 1), V = (-1, 0, 0) and F = (0, -1, 0), the fallback side for a light
    // parallel to up, with d = (0, -1, 0) in the last column.
    const Matrix expected = {{0, 0, 1, 0, -1, 0, 0, -1, 0, -1, 0, 0, 0, 0, 0, 1}};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(values.gSkylightCamera.m[i], expected.m[i], 1e-6f) << i;
}

TEST_F(SceneRenderTest, DegenerateLightInputsStayFinite) {
    // A zero direction, which Normalize leaves at zero, and a zero half-extent on X and Z must
    // neither produce NaN or infinity in the light's matrices nor stop the frame from drawing all
    // three stages.
    scene->skylightDirection.Default().SetValue(Vec3{0, 0, 0});
    scene->shadowMapSize.Default().SetValue(Vec3{0, 30, 0});
    RenderFrame();
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(std::isfinite(values.gSkylightCamera.m[i])) << i;
        EXPECT_TRUE(std::isfinite(values.gSkylightProjection.m[i])) << i;
    }
    EXPECT_FLOAT_EQ(MiddleRed(false), 0.375f);
}

TEST_F(SceneRenderTest, NoCameraRendersNothingAndBindsNothing) {
    ASSERT_TRUE(scene->camera.Connect(nullptr));
    // Sentinel values that any write by Render would overwrite.
    values.gRenderTargetSize = Vec2{3, 4};
    values.gCamera = SceneMath::Scaling(3);
    scene->SetSceneTime(1);
    scene->Render(*targets, values);
    EXPECT_EQ(values.gRenderTargetSize, (Vec2{3, 4}));
    EXPECT_EQ(values.gCamera, SceneMath::Scaling(3));
}

}  // namespace

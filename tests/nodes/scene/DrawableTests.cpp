/*
 * Renders Drawable nodes into a 32 × 32 colour target and reads single pixels back to see where
 * red lands. The camera, world, projection and skylight matrices are all identity. The cases cover
 * the order of a drawable's own transforms, and children drawn inside the parent's world while a
 * group without a mesh draws nothing. They also cover the truncated and clamped instance count,
 * and skipping a whole subtree when the material lacks a pass for the stage versus skipping one
 * drawable when its mesh buffer or program is missing. The last test checks OutputChanged messages
 * and slot type checks. Meshes, materials and tint passes come from the scene_test helpers.
 */
#include "nodes/scene/Drawable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "nodes/scene/SceneMath.h"
#include "render/OpenGLAPI.h"
#include "render/Textures.h"
#include "shaders/GlobalUniforms.h"
#include "tests/support/MessageProbe.h"
#include "tests/nodes/scene/RenderSupport.h"
#include "tests/support/Numbers.h"

namespace {

using namespace scene_test;


// Drawables rendered with identity camera and projection into a small colour
// target, so that world coordinates are screen coordinates (-1..1).
class DrawableTest : public GLTest {
protected:
    // Width and height of the colour target in pixels; RedAt maps world -1..1 onto 0..kSize.
    static constexpr int kSize = 32;

    void SetUp() override {
        GLTest::SetUp();
        // Each early return skips the rest of the set-up once an earlier step has failed fatally.
        if (HasFatalFailure()) return;
        EnsureStubLibrary();
        if (HasFatalFailure()) return;
        color = CreateTargetTexture(kSize, kSize, kTextureRGBA8, nullptr, false, false);
        framebuffer = TheOpenGLAPI->CreateFrameBuffer(0, color->glName, 0, false);
        // With these identity matrices, a vertex's world coordinates are its clip coordinates.
        values.gCamera = values.gWorld = values.gProjection = SceneMath::Identity();
        values.gSkylightCamera = values.gSkylightProjection = SceneMath::Identity();
        Clear();
    }
    void TearDown() override {
        TheOpenGLAPI->DeleteFrameBuffer(framebuffer);
        FreeTexture(color);
        TheOpenGLAPI->ResetRenderState();
        GLTest::TearDown();
    }
    void Clear() {
        TheOpenGLAPI->BindFramebuffer(framebuffer);
        TheOpenGLAPI->SetViewport(0, 0, kSize, kSize, 0, 1);
        // Clears the target to black, so any red read afterwards came from the draw under test.
        TheOpenGLAPI->Clear(true, false, 0x000000);
    }
    // Red of the pixel at world (x, y).
    int RedAt(float x, float y) {
        // World -1..1 maps to pixels 0..32 and is truncated: x = 0.6 gives 1.6 · 0.5 · 32 = 25.6,
        // so pixel 25.
        const int px = static_cast<int>((x + 1) * 0.5f * kSize), py = static_cast<int>((y + 1) * 0.5f * kSize);
        uint8_t rgba[4] = {};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glReadPixels(px, py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        TheOpenGLAPI->ResetRenderState();  // the read bypassed the binding cache
        // Rebinding the target after the reset lets the next draw go to it without calling Clear.
        TheOpenGLAPI->BindFramebuffer(framebuffer);
        return rgba[0];
    }
    // A drawable of a red square of half-size `half` around the origin.
    std::shared_ptr<Drawable> MakeSquare(float half, const NodePtr& material) {
        auto drawable = CreateAs<Drawable>("Drawable");
        EXPECT_TRUE(drawable->mesh.Connect(MakeRectangle(-half, -half, half, half)));
        EXPECT_TRUE(drawable->material.Connect(material));
        return drawable;
    }

    Texture* color = nullptr;
    uint32_t framebuffer = 0;
    GlobalValues values{};
};

TEST_F(DrawableTest, TransformsScaleThenRotateThenMove) {
    struct Case {
        const char* what;
        Vec3 move, rotate;
        float scale;
        // Points in lit must read full red after the draw and points in dark none. As the cases
        // show, scale works as a power of two: 0 keeps the size, 1 doubles it and -1 halves it.
        std::vector<std::pair<float, float>> lit, dark;
    };
    // A bar from the origin along +X (0..0.8 by -0.1..0.1).
    const Case cases[] = {
        {"untransformed", {}, {}, 0, {{0.6f, 0}}, {{0, 0.6f}, {-0.6f, 0}}},
        {"rotate (0, 0, π/2) turns +X to +Y", {}, {0, 0, kPi / 2}, 0, {{0, 0.6f}}, {{0.6f, 0}}},
        {"scale 1 doubles", {-0.9f, 0, 0}, {}, 1, {{0.6f, 0}}, {{-0.95f, 0}}},
        {"scale -1 halves", {}, {}, -1, {{0.3f, 0}}, {{0.5f, 0}}},
        // Scaled first, then rotated, then moved: the bar runs up from (0.5, -0.5).
        {"move after rotate after scale", {0.5f, -0.5f, 0}, {0, 0, kPi / 2}, -1, {{0.5f, -0.2f}},
         {{0.5f, 0.1f}, {0.8f, -0.5f}}},
    };
    // One opaque red material serves every case; each case gets a fresh drawable and a cleared
    // target.
    auto material = MakeMaterial(nullptr, MakeTintPass({1, 0, 0, 1}, kBlendingOff), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        auto drawable = CreateAs<Drawable>("Drawable");
        ASSERT_TRUE(drawable->mesh.Connect(MakeRectangle(0, -0.1f, 0.8f, 0.1f)));
        ASSERT_TRUE(drawable->material.Connect(material));
        drawable->move.Default().SetValue(c.move);
        drawable->rotate.Default().SetValue(c.rotate);
        // Doubled case: the bar spans 0..1.6 before the move of -0.9, so -0.9..0.7. Last case: the
        // bar is halved to 0..0.4 by -0.05..0.05, turned to run along +Y, then moved to x
        // 0.45..0.55, y -0.5..-0.1. So (0.5, -0.2) is lit, while (0.5, 0.1) and (0.8, -0.5) are
        // dark.
        drawable->scale.Default().SetValue(c.scale);
        drawable->Render(values, kStageSolid);
        for (auto [x, y] : c.lit) EXPECT_EQ(RedAt(x, y), 255) << x << ", " << y;
        for (auto [x, y] : c.dark) EXPECT_EQ(RedAt(x, y), 0) << x << ", " << y;
    }
}

TEST_F(DrawableTest, ChildrenInheritTheParentWorldAndGroupsDrawNothingThemselves) {
    auto material = MakeMaterial(nullptr, MakeTintPass({1, 0, 0, 1}, kBlendingOff), nullptr);
    // A pure transform group moved by (0.5, 0, 0), with a child moved by (0, 0.5, 0).
    auto group = CreateAs<Drawable>("Drawable");
    // The group has neither mesh nor material, so it only passes its move on to the child.
    group->move.Default().SetValue(Vec3{0.5f, 0, 0});
    auto child = MakeSquare(0.1f, material);
    child->move.Default().SetValue(Vec3{0, 0.5f, 0});
    ASSERT_TRUE(group->children.Connect(child));

    const GlobalValues before = values;
    group->Render(values, kStageSolid);
    // The child's move is added inside the parent's, so the square lands around (0.5, 0.5);
    // neither move alone draws anything.
    EXPECT_EQ(RedAt(0.5f, 0.5f), 255);
    EXPECT_EQ(RedAt(0, 0.5f), 0);
    EXPECT_EQ(RedAt(0.5f, 0), 0);
    EXPECT_EQ(RedAt(0, 0), 0);
    // The record passed in is never written.
    EXPECT_EQ(values.gWorld, before.gWorld);
    EXPECT_EQ(values.gTransformation, before.gTransformation);

    // A childless drawable that lacks its mesh or material draws nothing.
    Clear();
    auto lonely = CreateAs<Drawable>("Drawable");
    // Only the material is connected; without a mesh, nothing reaches the target.
    ASSERT_TRUE(lonely->material.Connect(material));
    lonely->Render(values, kStageSolid);
    EXPECT_EQ(RedAt(0, 0), 0);
}

TEST_F(DrawableTest, InstanceCountIsTruncatedAndNeverNegative) {
    struct Case {
        float instances;
        int red;  // additive quarter-red per instance
    };
    // A 0.25 red tint with additive blending adds about 64 per instance, so 1, 2 and 3 instances
    // give 64, 128 and 191. 2.9 truncates to 2, and 0.5, zero, negatives and NaN draw nothing. The
    // tolerance of 1 covers rounding of the sum.
    const Case cases[] = {{1, 64}, {2.9f, 128}, {3, 191}, {0.5f, 0}, {0, 0}, {-1, 0}, {-3.5f, 0}, {kNaN, 0}};
    auto material = MakeMaterial(nullptr, MakeTintPass({0.25f, 0, 0, 1}, kBlendingAdditive), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instances);
        Clear();
        auto drawable = MakeSquare(0.5f, material);
        drawable->instances.Default().SetValue(c.instances);
        drawable->Render(values, kStageSolid);
        EXPECT_NEAR(RedAt(0, 0), c.red, 1);
    }
    // Counts too large for a 32-bit int clamp to 2147483520, which is 2^31 − 128, the largest
    // float below 2^31; infinity clamps to the same value.
    EXPECT_EQ(Drawable::InstanceCount(1e30f), 2147483520u);
    EXPECT_EQ(Drawable::InstanceCount(std::numeric_limits<float>::infinity()), 2147483520u);
}

TEST_F(DrawableTest, AMissingPassHidesTheSubtreeAMissingDrawOnlyTheDrawable) {
    auto red = MakeTintPass({1, 0, 0, 1}, kBlendingOff);
    auto solidOnly = MakeMaterial(nullptr, red, nullptr);
    // MakeMaterial takes the shadow, solid and Z post-pass passes in that order, so solidOnly has
    // only a solid pass.
    auto allStages = MakeMaterial(red, red, red);

    // Parent (left) without a Z post-pass, child (right) with one.
    auto parent = MakeSquare(0.2f, solidOnly);
    parent->move.Default().SetValue(Vec3{-0.5f, 0, 0});
    auto child = MakeSquare(0.2f, allStages);
    // The child's move of 1.0 is added to the parent's -0.5, placing the child at 0.5.
    child->move.Default().SetValue(Vec3{1.0f, 0, 0});
    ASSERT_TRUE(parent->children.Connect(child));

    parent->Render(values, kStageSolid);
    EXPECT_EQ(RedAt(-0.5f, 0), 255);
    EXPECT_EQ(RedAt(0.5f, 0), 255);

    Clear();
    // The parent's material has no Z post-pass, so nothing in its subtree is drawn, not even the
    // child whose material has one.
    parent->Render(values, kStageZPostpass);
    EXPECT_EQ(RedAt(-0.5f, 0), 0);
    EXPECT_EQ(RedAt(0.5f, 0), 0);

    // A mesh without a buffer skips this drawable's draw only.
    Clear();
    // A Static Mesh node that was never given a buffer replaces the parent's rectangle.
    ASSERT_TRUE(parent->mesh.Connect(CreateAs<StaticMeshNode>("Static Mesh")));
    parent->Render(values, kStageSolid);
    EXPECT_EQ(RedAt(-0.5f, 0), 0);
    EXPECT_EQ(RedAt(0.5f, 0), 255);

    // So does a pass without a program (no fragment stub).
    Clear();
    auto broken = CreateAs<Pass>("Pass");
    // Only the red pass's vertex shader is connected, so this pass cannot build a program.
    ASSERT_TRUE(broken->vertexShader.Connect(red->vertexShader.GetNode()));
    auto brokenMaterial = MakeMaterial(nullptr, broken, nullptr);
    // The rectangle is reconnected so that only the material differs from the earlier solid draw.
    ASSERT_TRUE(parent->mesh.Connect(MakeRectangle(-0.2f, -0.2f, 0.2f, 0.2f)));
    ASSERT_TRUE(parent->material.Connect(brokenMaterial));
    parent->Render(values, kStageSolid);
    // HasProgram stays false even after the render has tried to use the pass.
    EXPECT_FALSE(broken->HasProgram());
    EXPECT_EQ(RedAt(-0.5f, 0), 0);
    EXPECT_EQ(RedAt(0.5f, 0), 255);
}

TEST_F(DrawableTest, ChangesReachTheDependentsAsOutputChanged) {
    auto drawable = CreateAs<Drawable>("Drawable");
    auto probe = ProbeOn<Drawable>(drawable);
    auto move = CreateAs<StaticValueNode<kVec3>>("Vec3");
    ASSERT_TRUE(drawable->move.Connect(move));
    // Connecting an input already counts as one change.
    EXPECT_EQ(probe->Count(OutputChanged), 1);
    move->SetValue(Vec3{1, 0, 0});
    EXPECT_EQ(probe->Count(OutputChanged), 2);
    // Connecting a child is reported like any other input change.
    ASSERT_TRUE(drawable->children.Connect(CreateAs<Drawable>("Drawable")));
    EXPECT_EQ(probe->Count(OutputChanged), 3);
    // Only drawables are children, only meshes are meshes.
    EXPECT_FALSE(drawable->children.Connect(CreateAs<Material>("Material")));
    EXPECT_FALSE(drawable->mesh.Connect(CreateAs<Drawable>("Drawable")));
}

}  // namespace

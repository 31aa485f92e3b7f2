/*
 * Tests for MovieNode: how connected clips are sorted into tracks, which clip each track plays at
 * a given time, and the order of post-processing and clips in a finished frame. Clips join through
 * `movie->clips`, and the tests expect each one to be filed under its truncated, clamped "track"
 * value and ordered by start time. That order is rebuilt whenever a start time or track input
 * changes, whether it comes from a default or a connected value node. The render fixtures build on
 * a GL context from GLTest. They find out which clip rendered, and at what local time, through a
 * SceneTimeNode wired into each scene. They read back the capture texture to see what
 * post-processing did.
 */
#include "timeline/MovieNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "nodes/animation/TimeNodes.h"
#include "frame/BuiltinPasses.h"
#include "render/OpenGLAPI.h"
#include "frame/RenderTargets.h"
#include "tests/nodes/scene/RenderSupport.h"
#include "tests/support/Numbers.h"

namespace {

using namespace scene_test;


// The track is a float input, so fractional, negative and NaN values can reach the movie; a value
// node connected later overrides these defaults.
std::shared_ptr<ClipNode> MakeClip(float start, float length, float track = 0) {
    auto clip = CreateAs<ClipNode>("Clip");
    clip->startTime.Default().SetValue(start);
    clip->clipLength.Default().SetValue(length);
    clip->track.Default().SetValue(track);
    return clip;
}

TEST(MovieTracksTest, TrackValuesAreTruncatedAndLimited) {
    struct Case {
        float track;
        int expected;
    };
    // Truncation toward zero, then clamping to 0..7: 7.9 gives 7, 12 gives 7, -0.5 truncates to 0,
    // and NaN falls to 0.
    const Case cases[] = {{0, 0}, {2.5f, 2}, {7, 7}, {7.9f, 7}, {8, 7}, {12, 7}, {-0.5f, 0}, {-3, 0}, {kNaN, 0}};
    auto movie = CreateAs<MovieNode>("Movie");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        auto clip = MakeClip(0, 1, c.track);
        ASSERT_TRUE(movie->clips.Connect(clip));
        // Stays -1 if the clip lands on no track, which fails the expectation.
        int found = -1;
        for (int t = 0; t < ClipNode::kTrackCount; ++t)
            for (const auto& held : movie->GetTrack(t))
                if (held == clip) found = t;
        EXPECT_EQ(found, c.expected);
        // Disconnected before the next case so each scan finds only the clip just added.
        movie->clips.Disconnect(clip);
    }
    // Only clip nodes are accepted on `clips`.
    EXPECT_FALSE(movie->clips.Connect(CreateAs<SceneNode>("Scene")));
}

TEST(MovieTracksTest, StartTimeChangesResortTheTrack) {
    auto movie = CreateAs<MovieNode>("Movie");
    auto a = MakeClip(0, 10);
    auto b = MakeClip(5, 10);
    auto c = MakeClip(kNaN, 10);  // never plays; sorted last
    // Connected in reverse so the order checked below comes from the start times, not from the
    // order of connection.
    for (const auto& clip : {c, b, a}) ASSERT_TRUE(movie->clips.Connect(clip));
    EXPECT_EQ(movie->GetTrack(0), (std::vector<std::shared_ptr<ClipNode>>{a, b, c}));

    // Start 8 now lies after b's 5, so a moves behind b; c stays last.
    a->startTime.Default().SetValue(8);
    EXPECT_EQ(movie->GetTrack(0), (std::vector<std::shared_ptr<ClipNode>>{b, a, c}));

    // A value node connected in place of the default counts as well, and so
    // does a new "Track".
    auto start = CreateAs<FloatNode>("Float");
    start->SetValue(1);
    ASSERT_TRUE(a->startTime.Connect(start));
    EXPECT_EQ(movie->GetTrack(0), (std::vector<std::shared_ptr<ClipNode>>{a, b, c}));
    auto track = CreateAs<FloatNode>("Float");
    track->SetValue(3);
    // b leaves track 0 for track 3 without being reconnected.
    ASSERT_TRUE(b->track.Connect(track));
    EXPECT_EQ(movie->GetTrack(3), (std::vector<std::shared_ptr<ClipNode>>{b}));
}

TEST(MovieTracksTest, LengthIsTheLatestEnd) {
    auto movie = CreateAs<MovieNode>("Movie");
    // An empty movie has length 0.
    EXPECT_EQ(movie->GetLength(), 0.0f);
    ASSERT_TRUE(movie->clips.Connect(MakeClip(0, 8)));
    ASSERT_TRUE(movie->clips.Connect(MakeClip(6, 4, 5)));
    // The largest start plus length over all tracks: max(0 + 8, 6 + 4) = 10, even though the later
    // clip sits on track 5.
    EXPECT_EQ(movie->GetLength(), 10.0f);
}

// Clips whose scenes report the local time they were given through a
// "Scene Time" node; -1 until a clip renders.
class MovieRenderTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // Skips the rest when the base fixture could not set up GL.
        if (HasFatalFailure()) return;
        // A 32-wide main target, which the "colour into main" case expects to see bound.
        targets = std::make_unique<RenderTargets>(Vec2{32, 32}, false);
        movie = CreateAs<MovieNode>("Movie");
    }
    void TearDown() override {
        movie.reset();
        targets.reset();
        TheOpenGLAPI->ResetRenderState();
        GLTest::TearDown();
    }
    std::shared_ptr<SceneTimeNode> AddClip(float start, float length, float track = 0) {
        auto clip = MakeClip(start, length, track);
        auto scene = CreateAs<SceneNode>("Scene");
        EXPECT_TRUE(scene->camera.Connect(CreateAs<CameraNode>("Camera")));
        auto time = CreateAs<SceneTimeNode>("Scene Time");
        // -1 marks "not rendered", since a rendered clip writes its local time here.
        time->SetValue(-1);
        // The scene evaluates the time node only because it feeds `ambientFactor`.
        EXPECT_TRUE(scene->ambientFactor.Connect(time));
        EXPECT_TRUE(clip->scene.Connect(scene));
        EXPECT_TRUE(movie->clips.Connect(clip));
        return time;
    }

    std::unique_ptr<RenderTargets> targets;
    std::shared_ptr<MovieNode> movie;
};

TEST_F(MovieRenderTest, EachTrackPlaysTheFirstClipCoveringTheTime) {
    auto first = AddClip(0, 4);
    auto second = AddClip(2, 4);
    auto other = AddClip(1, 10, 5);
    struct Case {
        float t;
        float first, second, other;  // local times seen, -1 for not rendered
    };
    // Worked case t = 3: first (0..4) and second (2..6) share track 0, and first starts earlier,
    // so it plays at local 3 - 0 = 3; other on track 5 (1..11) plays at 3 - 1 = 2. At t = 4, first
    // has ended, so second plays at 4 - 2 = 2.
    const Case cases[] = {
        {0, 0, -1, -1},   // start is inclusive
        {3, 3, -1, 2},    // overlapping spans: the earlier start wins
        {4, -1, 2, 3},    // the end is exclusive
        {5.5f, -1, 3.5f, 4.5f},
        {6, -1, -1, 5},
        {11, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        // Reset each case so a value from the previous time cannot pass for this one.
        for (const auto& time : {first, second, other}) time->SetValue(-1);
        movie->Render(*targets, c.t);
        EXPECT_EQ(first->Value(), c.first);
        EXPECT_EQ(second->Value(), c.second);
        EXPECT_EQ(other->Value(), c.other);
        // None of these clips draws after post-processing, so nothing goes straight to the screen.
        EXPECT_EQ(movie->GetGlobalValues().gDirectToScreen, 0.0f);
    }
}

TEST_F(MovieRenderTest, ClipsBindAndClearTheirTarget) {
    struct Case {
        const char* what;
        float clearColor, clearDepth, square;
        float width;  // of the target bound last before the scene, 0 for none
        float directToSquare;
    };
    // A target is bound only when a clear is asked for: with no clear the width stays 0 even
    // though square is 1, and a depth clear with square set binds the 1024-wide square buffer.
    const Case cases[] = {
        {"no clear: nothing bound", 0, 0, 1, 0, 0},
        {"colour into main", 1, 0, 0, 32, 0},
        {"depth into the square buffer", 0, 0.5f, 1, 1024, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto clip = MakeClip(0, 1);
        clip->clearColorBuffer.Default().SetValue(c.clearColor);
        clip->clearDepthBuffer.Default().SetValue(c.clearDepth);
        clip->targetSquareBuffer.Default().SetValue(c.square);
        // Zeroed so a width of 0 proves that no target was bound.
        GlobalValues values{};
        clip->Render(*targets, values, 0);
        EXPECT_EQ(values.gRenderTargetSize.x, c.width);
        EXPECT_EQ(values.gDirectToSquare, c.directToSquare);
    }
}

// The order of post-processing and clips, seen on the finished image: a
// full-screen red clip on track 0, then clips drawn after post-processing.
class MoviePostProcessTest : public MovieRenderTest {
protected:
    void SetUp() override {
        // Calls GLTest::SetUp directly, skipping the 32 x 32 targets of the parent fixture in
        // favour of the larger video-mode ones below.
        GLTest::SetUp();
        if (HasFatalFailure()) return;
        EnsureStubLibrary();
        if (HasFatalFailure()) return;
        CreateBuiltinPasses();
        ASSERT_NE(TheBuiltinPasses, nullptr);
        // Video mode: the image is finished in the capture texture, which can be read.
        targets = std::make_unique<RenderTargets>(Vec2{320, 180}, true);
        movie = CreateAs<MovieNode>("Movie");
    }
    void AddPaintingClip(float track, Vec4 colour, float x0, float x1, bool afterPostprocess) {
        auto clip = MakeClip(0, 10, track);
        clip->afterPostprocess.Default().SetValue(afterPostprocess ? 1.0f : 0.0f);
        // Only the full-screen red clip clears, so the later clips paint over it rather than
        // erasing it.
        if (!afterPostprocess && track == 0) {
            clip->clearColorBuffer.Default().SetValue(1);
            clip->clearDepthBuffer.Default().SetValue(1);
        }
        auto drawable = CreateAs<Drawable>("Drawable");
        EXPECT_TRUE(drawable->mesh.Connect(MakeRectangle(x0, -1, x1, 1)));
        auto pass = MakeTintPass(colour, kBlendingOff, true);
        EXPECT_TRUE(drawable->material.Connect(MakeMaterial(nullptr, pass, nullptr)));
        auto scene = CreateAs<SceneNode>("Scene");
        EXPECT_TRUE(scene->camera.Connect(CreateAs<CameraNode>("Camera")));
        EXPECT_TRUE(scene->drawables.Connect(drawable));
        EXPECT_TRUE(clip->scene.Connect(scene));
        EXPECT_TRUE(movie->clips.Connect(clip));
    }
    // RGB of the finished image at screen x (-1..1), middle row.
    std::vector<int> Finished(float x) {
        uint8_t rgba[4] = {};
        // Maps screen x from -1..1 to a column: x = -0.75 gives 0.125 of kCaptureWidth.
        const int px = static_cast<int>((x + 1) * 0.5f * RenderTargets::kCaptureWidth);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, targets->screenFramebuffer);
        glReadPixels(px, RenderTargets::kCaptureHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        TheOpenGLAPI->ResetRenderState();
        return {rgba[0], rgba[1], rgba[2]};
    }
    // Loose bounds, because post-processing shifts the red clip's pixels away from pure red.
    static bool Reddish(const std::vector<int>& rgb) { return rgb[0] > 100 && rgb[1] < 60 && rgb[2] < 60; }
};

TEST_F(MoviePostProcessTest, PostProcessingRunsOnceBeforeTheFirstAfterPostprocessClip) {
    AddPaintingClip(0, {1, 0, 0, 1}, -1, 1, false);
    // The green clip covers the left quarter (-1..-0.5) and the blue clip the right quarter
    // (0.5..1); both are drawn after post-processing, so their pixels must come out exact.
    AddPaintingClip(2, {0, 1, 0, 1}, -1, -0.5f, true);
    AddPaintingClip(4, {0, 0, 1, 1}, 0.5f, 1, true);
    movie->Render(*targets, 1);
    // Had the blend run again after the green clip, it would have painted over it.
    EXPECT_EQ(Finished(-0.75f), (std::vector<int>{0, 255, 0}));
    EXPECT_TRUE(Reddish(Finished(0))) << Finished(0)[0] << " " << Finished(0)[1] << " " << Finished(0)[2];
    EXPECT_EQ(Finished(0.75f), (std::vector<int>{0, 0, 255}));
    // Set when after-postprocess clips drew straight to the screen.
    EXPECT_EQ(movie->GetGlobalValues().gDirectToScreen, 1.0f);

    // No clip at t = 20: the screen is cleared to black.
    movie->Render(*targets, 20);
    for (float x : {-0.75f, 0.0f, 0.75f}) EXPECT_EQ(Finished(x), (std::vector<int>{0, 0, 0})) << x;
}

TEST_F(MoviePostProcessTest, WithoutAfterPostprocessClipsPostProcessingEndsTheFrame) {
    AddPaintingClip(0, {1, 0, 0, 1}, -1, 1, false);
    AddPaintingClip(3, {0, 1, 0, 1}, -1, -0.5f, false);  // drawn into the main target, then blended
    movie->Render(*targets, 1);
    const std::vector<int> left = Finished(-0.75f);
    // The green clip was drawn before the blend, so it is checked with bounds, not exact levels.
    EXPECT_GT(left[1], 100);
    EXPECT_LT(left[0], 60);
    EXPECT_TRUE(Reddish(Finished(0.5f)));
    EXPECT_EQ(movie->GetGlobalValues().gDirectToScreen, 0.0f);
}

}  // namespace

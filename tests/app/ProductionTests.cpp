// The player end to end on the tests' own production
// (tests/app/production/make_production.py): each frame of its movie shows
// one feature where the test knows to look, and the JPEG frames the player
// writes in video mode prove what a user would see.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/JpegImage.h"
#include "tests/support/PlayerRun.h"

namespace {

struct Probe {
    int frame;
    const char* what;
    int x, y;     // pixel, y = 0 the top row
    int r, g, b;  // expected colour
    int tolerance;
};

// Screen positions follow from the documents: the movie's flat quads are
// laid out in the target's -1..1 coordinates; the transform frame's camera
// sits 20 units from the origin with a 60-degree field of view, which puts
// a point of the cubes' front faces (z = 1) 49.2 pixels from the centre per
// unit; the shadow frame's camera looks straight down at (2, 0, 0) from 30
// units, 31.3 pixels per unit on the floor.
const Probe kProbes[] = {
    // Frame 0: one clip per track; of two overlapping clips on one track
    // only the one that starts first (blue, not yellow).
    {0, "track 0 (red)", 320, 540, 204, 26, 26, 24},
    {0, "track 12 taken as 7 (green)", 960, 540, 26, 179, 26, 24},
    {0, "track 2, earlier clip (blue)", 1600, 540, 26, 51, 204, 24},
    // Frame 1: the bar drawn before post-processing glows beyond its edges;
    // the one drawn after it ("After postprocess") ends sharply.
    {1, "bar before post-processing", 480, 540, 255, 255, 255, 24},
    {1, "glow above the bar before", 480, 420, 240, 240, 240, 40},
    {1, "glow left of the bar before", 372, 540, 240, 240, 240, 40},
    {1, "bar after post-processing", 1440, 540, 255, 255, 255, 24},
    {1, "no glow above the bar after", 1440, 420, 0, 0, 0, 12},
    {1, "no glow left of the bar after", 1332, 540, 0, 0, 0, 12},
    // Frame 2: the square buffer, rendered by one clip, shown by the next.
    {2, "left half of the square buffer (orange)", 480, 540, 230, 128, 26, 24},
    {2, "right half of the square buffer (black)", 1440, 540, 0, 0, 0, 12},
    // Frame 3: the secondary copy of the red left half, mirrored right.
    {3, "left half, drawn", 480, 540, 204, 26, 26, 24},
    {3, "right half, the mirrored copy", 1440, 540, 204, 26, 26, 24},
    // Frame 4: a moved cube at (-6, 2); a child moved (0, 3) under a parent
    // at (6, 0) turned a quarter about Z ends up at (3, 0), not (6, 3); a
    // half-size cube at (0, -4) scaled twice reaches down to -5.
    {4, "moved cube at (-6, 2)", 665, 442, 204, 26, 26, 24},
    {4, "child cube at (3, 0)", 1107, 540, 26, 179, 26, 24},
    {4, "no child at (6, 3)", 1255, 392, 0, 0, 0, 12},
    {4, "scaled cube at (0, -4)", 960, 737, 26, 51, 204, 24},
    {4, "scaled cube at (0, -4.8)", 960, 776, 26, 51, 204, 24},
    {4, "below the scaled cube", 960, 790, 0, 0, 0, 12},
    // Frame 5: the box at height 4 throws its shadow 4 units along +X.
    {5, "floor in the box's shadow at (5, 0)", 1054, 540, 31, 31, 31, 16},
    {5, "floor beside the shadow at (5, 6)", 1054, 728, 138, 138, 138, 20},
    {5, "floor before the box at (-6, 0)", 710, 540, 138, 138, 138, 20},
    // Frames 5 and 6: the corner's red is a linear spline of clip time, 0 at
    // the clip's start (4.5/60) and 1 at 0.05; frame 5 is half a frame into
    // the clip (1/6), frame 6 one and a half (1/2).
    {5, "spline at clip time 1/120", 96, 972, 43, 0, 0, 16},
    {6, "spline at clip time 1/40", 96, 972, 128, 0, 0, 16},
    {6, "a clip without a scene only clears", 960, 540, 0, 0, 0, 12},
};

TEST(ProductionTest, VideoFramesShowEveryFeatureWhereItBelongs) {
    PlayerRun run;
    run.CopyEngineStubs();
    const std::string script = std::string(LUMO_SOURCE_DIR) + "/tests/app/production/make_production.py";
    ASSERT_EQ(std::system(("python3 '" + script + "' '" + run.Folder().string() + "'").c_str()), 0);

    const PlayerRun::Result result = run.Run({"--video"});
    ASSERT_TRUE(result.exited) << result.log;
    ASSERT_EQ(result.exitStatus, 0) << result.log;
    // The movie ends at 6.5/60: frames 0 to 6.
    ASSERT_EQ(run.VideoFrames().size(), 7u) << result.log;

    std::vector<JpegImage> frames;
    for (int i = 0; i < 7; ++i) {
        frames.push_back(JpegImage::Load((run.Folder() / PlayerRun::FrameName(i)).string()));
        ASSERT_TRUE(frames.back().error.empty()) << frames.back().error;
        ASSERT_EQ(frames.back().width, 1920);
        ASSERT_EQ(frames.back().height, 1080);
    }
    for (const Probe& p : kProbes) {
        const JpegImage::Pixel got = frames[p.frame].At(p.x, p.y);
        EXPECT_TRUE(Near(got, p.r, p.g, p.b, p.tolerance))
            << "frame " << p.frame << ", " << p.what << " at " << p.x << "," << p.y << ": got r" << got.r << " g"
            << got.g << " b" << got.b << ", expected r" << p.r << " g" << p.g << " b" << p.b;
    }
}

}  // namespace

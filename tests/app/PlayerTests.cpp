// The player binary end to end, on small productions of the tests' own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/JpegImage.h"
#include "tests/support/PlayerRun.h"
#include "tests/support/TestMusic.h"

namespace {

// A production: one movie with one clip that clears colour and depth over
// [0, length), at `bpm` (no properties node when bpm < 0).
std::string ClearingMovie(float length, float bpm = 135.0f) {
    const bool properties = bpm >= 0.0f;
    std::string text = R"({"nodes": [
  {"node": "Document", "id": 1, "slots": {"graphs": {"connect": [2]}, "movie": {"connect": 5})";
    if (properties) text += R"(, "properties": {"connect": 3})";
    text += R"(}},
  {"node": "Graph", "id": 2, "name": "main", "slots": {"nodes": {"connect": [)";
    text += properties ? "3, 4, 5" : "4, 5";
    text += R"(]}}},
)";
    if (properties)
        text += R"(  {"node": "Properties", "id": 3, "slots": {"BPM": {"default": )" + std::to_string(bpm) + "}}},\n";
    text += R"(  {"node": "Clip", "id": 4, "slots": {"Start time": {"default": 0}, "Clip Length": {"default": )" +
            std::to_string(length) + R"(},
    "Clear color buffer": {"default": 1}, "Clear depth buffer": {"default": 1}}},
  {"node": "Movie", "id": 5, "slots": {"clips": {"connect": [4]}}}
]}
)";
    return text;
}

// A document whose movie has no clips (length 0), or no movie at all.
const char* kEmptyMovie = R"({"nodes": [
  {"node": "Document", "id": 1, "slots": {"movie": {"connect": 2}}},
  {"node": "Movie", "id": 2}
]})";
const char* kNoMovie = R"({"nodes": [
  {"node": "Document", "id": 1, "slots": {"properties": {"connect": 2}}},
  {"node": "Properties", "id": 2, "slots": {"BPM": {"default": 120}}}
]})";

// The final blend of the post-processing, replaced by one that paints the
// four quadrants of the screen in four colours, so that the frames on disk
// show whether they are upright and unmirrored.
const char* kQuadrantBlendStub = R"(:name "postprocess/gaussianblur-blend-msaa"
:input vec2 vTexCoord
:output vec4 GBufferTargetA

SHADER
{
  // (No line may begin with a colon: that would be a metadata line.)
  vec3 color = vec3(0.9, 0.9, 0.9);
  if (vTexCoord.y >= 0.5 && vTexCoord.x < 0.5) color = vec3(0.85, 0.1, 0.1);
  if (vTexCoord.y >= 0.5 && vTexCoord.x >= 0.5) color = vec3(0.1, 0.8, 0.15);
  if (vTexCoord.y < 0.5 && vTexCoord.x < 0.5) color = vec3(0.1, 0.15, 0.85);
  GBufferTargetA = vec4(color, 1.0);
}
)";

// A production folder with the engine's stubs, a black loading screen and
// the given demo.
void MakeProduction(PlayerRun& run, const std::string& demo) {
    run.CopyEngineStubs();
    run.Write("engine/main/postprocess/gaussianblur-blend-msaa.shader", kQuadrantBlendStub);
    run.Write("loading.lumo", kEmptyMovie);
    run.Write("demo.lumo", demo);
}

std::string FrameName(int index) {
    char name[64];
    std::snprintf(name, sizeof name, "videodump-%08d.jpeg", index);
    return name;
}

void ExpectUprightQuadrants(const std::string& path) {
    const JpegImage image = JpegImage::Load(path);
    ASSERT_TRUE(image.error.empty()) << image.error;
    ASSERT_EQ(image.width, 1920);
    ASSERT_EQ(image.height, 1080);
    struct Probe {
        int x, y, r, g, b;
    };
    // 0.85 → 217, 0.1 → 26, ... ; y = 0 is the top row of the file.
    const Probe probes[] = {
        {16, 8, 217, 26, 26},     {1903, 8, 26, 204, 38},
        {16, 1071, 26, 38, 217},  {1903, 1071, 230, 230, 230},
    };
    for (const Probe& p : probes) {
        const JpegImage::Pixel got = image.At(p.x, p.y);
        EXPECT_TRUE(Near(got, p.r, p.g, p.b)) << path << " at " << p.x << "," << p.y << ": r" << got.r << " g"
                                              << got.g << " b" << got.b;
    }
}

void ExpectBlack(const std::string& path) {
    const JpegImage image = JpegImage::Load(path);
    ASSERT_TRUE(image.error.empty()) << image.error;
    for (const auto& [x, y] : {std::pair{16, 8}, std::pair{960, 540}, std::pair{1903, 1071}})
        EXPECT_TRUE(Near(image.At(x, y), 0, 0, 0)) << path << " at " << x << "," << y;
}

TEST(PlayerTest, VideoModeWritesOneUprightFramePerSixtiethOfATimeUnit) {
    struct Case {
        const char* what;
        float length;
        int frames;   // times 0, 1/60, ... up to and including the length
        int painted;  // frames inside the clip's span [0, length); the rest are black
    };
    const Case cases[] = {
        {"length 1", 1.0f, 61, 60},
        {"length 0", 0.0f, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerRun run;
        MakeProduction(run, ClearingMovie(c.length));
        const PlayerRun::Result result = run.Run({"--video"});
        ASSERT_TRUE(result.exited) << result.log;
        EXPECT_EQ(result.exitStatus, 0) << result.log;
        EXPECT_EQ(result.Count("Wrote " + std::to_string(c.frames) + " frames."), 1) << result.log;
        // Video mode has no music: no device is listed or opened.
        EXPECT_EQ(result.Count("dev "), 0) << result.log;
        EXPECT_EQ(result.Count("audio"), 0) << result.log;

        const std::vector<std::string> frames = run.VideoFrames();
        ASSERT_EQ(frames.size(), static_cast<size_t>(c.frames));
        for (int i = 0; i < c.frames; ++i) {
            EXPECT_EQ(frames[i], FrameName(i));
            const JpegImage image = JpegImage::Load((run.Folder() / frames[i]).string());
            EXPECT_TRUE(image.error.empty()) << frames[i] << ": " << image.error;
            EXPECT_EQ(image.width, 1920) << frames[i];
            EXPECT_EQ(image.height, 1080) << frames[i];
        }
        if (c.painted > 0) {
            ExpectUprightQuadrants((run.Folder() / frames.front()).string());
            ExpectUprightQuadrants((run.Folder() / frames[c.painted - 1]).string());
        }
        // At the clip's end no clip covers the time: the frame is black.
        if (c.painted < c.frames) ExpectBlack((run.Folder() / frames[c.painted]).string());
    }
}

// What a production can lack: each gets one clear message and its own exit
// status, and nothing crashes.
TEST(PlayerTest, AProductionThatCannotBePlayedStopsTheRunWithOneMessage) {
    struct Case {
        const char* what;
        const char* file;      // replaced (or removed when text is null)
        const char* text;
        int exitStatus;
        const char* message;   // the player's one message about it
        int frames;            // frames written before the stop
    };
    const Case cases[] = {
        {"demo.lumo missing", "demo.lumo", nullptr, 1, "Cannot play: \"demo.lumo\" cannot be read.", 0},
        {"loading.lumo missing", "loading.lumo", nullptr, 1, "Cannot play: \"loading.lumo\" cannot be read.", 0},
        {"demo.lumo is a folder", "demo.lumo/x", "", 1, "Cannot play: \"demo.lumo\" cannot be read.", 0},
        {"demo.lumo not JSON", "demo.lumo", "{\"nodes\": [", 1,
         "Cannot play: \"demo.lumo\" is not a document (it is not valid JSON).", 0},
        {"demo.lumo without a Document node", "demo.lumo", "{\"nodes\": []}", 1,
         "Cannot play: \"demo.lumo\" is not a document (it has no \"Document\" node).", 0},
        {"demo.lumo without a movie", "demo.lumo", kNoMovie, 1, "Cannot play: \"demo.lumo\" has no movie.", 0},
        // The first frame's file name is taken by a folder: the frame cannot be written.
        {"frame not writable", "videodump-00000000.jpeg/x", "", 3,
         "Cannot write frame 0 (cannot rename \"videodump-00000000.jpeg.partial\" to \"videodump-00000000.jpeg\": "
         "Is a directory). Stopping.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerRun run;
        MakeProduction(run, ClearingMovie(1.0f));
        run.Remove(std::filesystem::path(c.file).begin()->string());
        if (c.text != nullptr) run.Write(c.file, c.text);
        const PlayerRun::Result result = run.Run({"--video"});
        ASSERT_TRUE(result.exited) << result.log;
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.log;
        EXPECT_EQ(result.Count(c.message), 1) << result.log;
        EXPECT_EQ(result.Count("Cannot play"), c.exitStatus == 1 ? 1 : 0) << result.log;
        std::vector<std::string> frames = run.VideoFrames();
        std::erase_if(frames, [&](const std::string& name) { return std::filesystem::is_directory(run.Folder() / name); });
        EXPECT_EQ(frames.size(), static_cast<size_t>(c.frames));
    }
}

// Gaps that are not fatal: the player says what it does instead and plays.
TEST(PlayerTest, MissingPropertiesOrLoadingMovieAreReportedAndPlayed) {
    struct Case {
        const char* what;
        std::string loading;
        std::string demo;
        const char* message;
    };
    const Case cases[] = {
        {"no properties", kEmptyMovie, ClearingMovie(0.0f, -1.0f),
         "\"demo.lumo\" has no properties node; playing at the default 135 BPM."},
        {"zero tempo", kEmptyMovie, ClearingMovie(0.0f, 0.0f),
         "\"demo.lumo\" sets a tempo of 0 BPM, with which time would never pass; playing at the default 135 BPM."},
        {"loading screen without movie", kNoMovie, ClearingMovie(0.0f),
         "\"loading.lumo\" has no movie; the loading screen stays black."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerRun run;
        MakeProduction(run, c.demo);
        run.Write("loading.lumo", c.loading);
        const PlayerRun::Result result = run.Run({"--video"});
        ASSERT_TRUE(result.exited) << result.log;
        EXPECT_EQ(result.exitStatus, 0) << result.log;
        EXPECT_EQ(result.Count(c.message), 1) << result.log;
        EXPECT_EQ(run.VideoFrames().size(), 1u);
    }
}

// Live playback ends by itself at the movie's end, with or without sound.
TEST(PlayerTest, LivePlaybackEndsAtTheMovieEndWhateverTheSound) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        const char* audioDriver;
        const char* message;  // what the player says about the sound
    };
    const Case cases[] = {
        {"no audio driver, window", {"--window"}, "no-such-driver",
         "Cannot open the audio device (cannot start the audio driver"},
        {"no music file, full screen", {}, "dummy", "Cannot load the music (cannot load \"demo.mp3\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerRun run;
        // Half a beat: about 0.2 s at 135 BPM.
        MakeProduction(run, ClearingMovie(0.5f));
        run.SetEnvironment("SDL_AUDIODRIVER", c.audioDriver);
        const PlayerRun::Result result = run.Run(c.arguments);
        ASSERT_TRUE(result.exited) << result.log;
        EXPECT_EQ(result.exitStatus, 0) << result.log;
        EXPECT_EQ(result.Count(c.message), 1) << result.log;
        EXPECT_EQ(result.Count("Played "), 1) << result.log;
        EXPECT_TRUE(run.VideoFrames().empty());
    }
}

// Live playback with a sound device: SDL's disk driver stands in for the
// card and receives what the player plays, at the pace of a real one.
TEST(PlayerTest, LivePlaybackPlaysTheMusic) {
    const std::string missing = TestMusic::WhyUnavailable();
    if (!missing.empty()) GTEST_SKIP() << missing;
    PlayerRun run;
    // Three beats at 135 BPM: 1.33 s of the 2 s tone.
    MakeProduction(run, ClearingMovie(3.0f));
    ASSERT_TRUE(TestMusic::Make(run.Folder() / "demo.mp3"));
    const std::filesystem::path output = run.Folder() / "sound-out.raw";
    run.SetEnvironment("SDL_AUDIODRIVER", "disk");
    run.SetEnvironment("SDL_DISKAUDIOFILE", output.string());
    const PlayerRun::Result result = run.Run({"--window"});
    ASSERT_TRUE(result.exited) << result.log;
    EXPECT_EQ(result.exitStatus, 0) << result.log;
    EXPECT_GE(result.Count("dev 1: "), 1) << result.log;
    EXPECT_EQ(result.Count("Cannot"), 0) << result.log;
    // The half-amplitude tone is louder than a quarter of full scale in
    // about two samples of three: 1.33 s of stereo gives some 78000 such
    // samples. Half a second's worth proves the music played.
    const std::vector<int16_t> samples = TestMusic::ReadSamples(output);
    EXPECT_GE(TestMusic::LoudSamples(samples), 29000u) << samples.size() << " samples written\n" << result.log;
}

}  // namespace

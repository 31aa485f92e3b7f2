// `lumo render`: which frames it renders and names, the sizes it writes, and
// the exit status a script checks. The tool runs from the test's working
// folder (which has no engine/main/), so it takes the stub folder from
// --stubs. What the frames show is checked by the sample production's
// reference images (tests/demo/).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/JpegImage.h"
#include "tests/support/LumoToolRun.h"

namespace {

// A movie of 2.5 time units: one clip that clears the screen. `graphExtra`
// is added to the graph's slots (for a document with a fault of its own).
std::string Movie(const std::string& graphExtra = "") {
    // The JSON is built around graphExtra, which lands inside the Graph's slots object right after
    // its "nodes" entry, so a non-empty value must begin with a comma, as in the faulty case
    // below; the Document's movie slot and the Movie's clips tie node 4 to clip 3.
    return R"({"nodes": [
  {"node": "Document", "id": 1, "slots": {"graphs": {"connect": [2]}, "movie": {"connect": 4}}},
  {"node": "Graph", "id": 2, "name": "main", "slots": {"nodes": {"connect": [3, 4]})" +
           graphExtra + R"(}},
  {"node": "Clip", "id": 3, "slots": {"Start time": {"default": 0}, "Clip Length": {"default": 2.5},
    "Clear color buffer": {"default": 1}, "Clear depth buffer": {"default": 1}}},
  {"node": "Movie", "id": 4, "slots": {"clips": {"connect": [3]}}}
]})";
}

// A fresh, empty folder for the frames of one run.
std::filesystem::path FrameFolder(const std::string& name) {
    // Whatever an earlier run left under lumo-render-<name> is removed, so a listing holds only
    // this run's frames; the folder itself is not created here, and making it is left to the
    // render's --out.
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / ("lumo-render-" + name);
    std::filesystem::remove_all(folder);
    return folder;
}

// Passing an error_code makes a missing or unreadable folder yield an empty list instead of
// throwing, and the names are sorted so a test can compare them with a fixed vector whatever order
// the directory returns.
std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// With --at, a frame is named by its beat, with four integer digits and three decimals: 2.25 gives
// frame-0002.250.jpeg, and 0.5 gives frame-0000.500.jpeg.
TEST(LumoRenderTool, WritesTheFramesAtTheGivenTimesAndSize) {
    const std::filesystem::path folder = FrameFolder("at");
    LumoToolResult r = RunLumo("render" + kStubs + "--size 64x36 --at 0,0.5,2.25 --out " + folder.string() + " " +
                                   WriteTempDocument("render-at", Movie()),
                               LumoOutput::Both);
    EXPECT_EQ(r.status, 0) << r.out;
    // Progress after each frame: what is done, how fast, how long is left.
    const size_t first = r.out.find("frame 1/3 at beat 0: ");
    const size_t second = r.out.find("frame 2/3 at beat 0.5: ");
    const size_t third = r.out.find("frame 3/3 at beat 2.25: ");
    // Because npos is the largest size_t, first < second < third together with third != npos
    // proves that all three progress lines are present and in order.
    EXPECT_TRUE(first < second && second < third && third != std::string::npos) << r.out;
    // The last frame leaves nothing to do, so its progress line ends in 0s left.
    EXPECT_NE(r.out.find(" frames/s, 0s left\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("3 frames, 0 errors\n"), std::string::npos) << r.out;
    const std::vector<std::string> expected = {"frame-0000.000.jpeg", "frame-0000.500.jpeg", "frame-0002.250.jpeg"};
    ASSERT_EQ(FilesIn(folder), expected);
    for (const std::string& name : expected) {
        const JpegImage image = JpegImage::Load((folder / name).string());
        // image.error is streamed so that a failed Load reports why it failed, not only a wrong
        // width.
        EXPECT_EQ(image.width, 64) << name << image.error;
        EXPECT_EQ(image.height, 36) << name;
    }
}

// Frames fall at 0, step, 2·step and so on below the end, plus one at 2.5: step 0.5 gives 0, 0.5,
// 1, 1.5, 2 and 2.5, six frames; step 10 gives 0 and 2.5, two frames.
TEST(LumoRenderTool, StepsFromZeroToTheEndOfTheMovie) {
    const std::string document = WriteTempDocument("render-step", Movie());
    struct Case {
        const char* step;
        int frames;  // the last one at the movie's end, 2.5
    } cases[] = {
        {"", 4},  // one frame a time unit
        {"--step 1", 4},
        {"--step 0.5", 6},
        {"--step 1.25", 3},  // the end falls on a step
        {"--step 10", 2},
    };
    for (const Case& c : cases) {
        LumoToolResult r = RunLumo("render" + kStubs + "--size 32x18 " + c.step + " " + document, LumoOutput::Both);
        EXPECT_EQ(r.status, 0) << c.step << "\n" << r.out;
        const std::string n = std::to_string(c.frames);
        EXPECT_NE(r.out.find("frame 1/" + n + " at beat 0: "), std::string::npos) << c.step << "\n" << r.out;
        // The totals line is searched from the last frame's line onward, so it must come after
        // every progress line.
        const size_t last = r.out.find("frame " + n + "/" + n + " at beat 2.5: ");
        EXPECT_NE(last, std::string::npos) << c.step << "\n" << r.out;
        EXPECT_NE(r.out.find(" left\n" + n + " frames, 0 errors\n", last), std::string::npos)
            << c.step << "\n" << r.out;
    }
}

// 2.5 beats × 60/135 s ≈ 1.11 s, so at 10 frames a second the last frame is 11, at 1.1 s, which is
// 1.1 × 135/60 = 2.475 beats.
TEST(LumoRenderTool, NamesTheFramesOfASequenceByNumber) {
    // 2.5 beats at the default 135 BPM: 1.11 s, frames 0 to 11 at 10 a second.
    const std::filesystem::path folder = FrameFolder("fps");
    const std::string command = "render" + kStubs + "--size 32x18 --fps 10 --out " + folder.string() + " ";
    LumoToolResult r = RunLumo(command + WriteTempDocument("render-fps", Movie()), LumoOutput::Both);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("frame 12/12 at beat 2.475: "), std::string::npos) << r.out;
    std::vector<std::string> expected;
    for (int n = 0; n <= 11; ++n) {
        char name[32];
        // Frames of a sequence are named by number, zero-padded to six digits, not by beat.
        std::snprintf(name, sizeof name, "frame-%06d.jpeg", n);
        expected.push_back(name);
    }
    EXPECT_EQ(FilesIn(folder), expected);

    // The same folder is reused, so it is emptied first; otherwise the listing after the second
    // run would still hold frames 0 to 11.
    std::filesystem::remove_all(folder);
    r = RunLumo(command + "--frames 3-5 " + WriteTempDocument("render-fps", Movie()), LumoOutput::Both);
    EXPECT_EQ(r.status, 0) << r.out;
    // Frame 3 is at 0.3 s, and 0.3 × 135/60 = 0.675 beats, so the range starts there and is
    // numbered 1 of 3.
    EXPECT_NE(r.out.find("frame 1/3 at beat 0.675: "), std::string::npos) << r.out;
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"frame-000003.jpeg", "frame-000004.jpeg", "frame-000005.jpeg"}));
}

// In the table below, bad or conflicting options exit with 64, a document that cannot be opened or
// parsed with 2, and failures while loading, rendering or writing with 1; a missing stub folder,
// checked last, exits with 3.
TEST(LumoRenderTool, ExitStatusTellsWhatWentWrong) {
    const std::string movie = WriteTempDocument("render-status", Movie());
    const std::string noMovie = WriteTempDocument(
        "render-no-movie", R"({"nodes": [{"node": "Document", "id": 1, "slots": {"graphs": {"connect": [2]}}},
                                          {"node": "Graph", "id": 2}]})");
    // A connection to a slot that does not exist: the document loads with an error.
    const std::string faulty = WriteTempDocument("render-faulty", Movie(R"(, "no such": {"connect": 3})"));
    const std::filesystem::path blocked = FrameFolder("blocked");
    // A directory already sitting at the path of the frame at beat 0 makes writing that frame
    // fail.
    std::filesystem::create_directories(blocked / "frame-0000.000.jpeg");  // a folder where the frame goes
    struct Case {
        std::string arguments;
        int status;
        // find with an empty string returns 0, so an empty message puts no demand on the output.
        const char* message;  // in the output; empty: none asked for
    } cases[] = {
        {movie + " --size 0x10", 64, "not a size from 1x1 to 4096x4096: 0x10"},
        {movie + " --size 4097x10", 64, "not a size"},
        {movie + " --size 10x", 64, "not a size"},
        {movie + " --at 1,,2", 64, "not a list of times from 0 on: 1,,2"},
        {movie + " --at inf", 64, "not a list of times"},
        {movie + " --step 0", 64, "not a step above 0: 0"},
        {movie + " --step nan", 64, "not a step above 0"},
        {movie + " --at 1 --step 1", 64, "--at and --step exclude each other"},
        {"--at 1", 64, "usage: lumo"},
        {movie + " --step 0.000001", 1, "frames; at most 1000000 are rendered at once"},
        {testing::TempDir() + "no-such-document.lumo", 2, "Cannot open file for read"},
        {WriteTempDocument("render-not-json", "{\"nodes\": ["), 2, "not valid JSON"},
        {noMovie, 1, "has no movie: there is nothing to render"},
        {faulty + " --at 0", 1, "1 frames, 1 errors"},
        // A pass without its fragment stub is told once, not at every frame.
        {WriteTempDocument("render-no-fragment", OverlayDocument("GBufferTargetA = vec4(1.0);", false)) +
             " --at 0,0.5",
         1, "has no fragment stub connected; it draws nothing. [pass-build]\nframe 1/2 at beat 0: "},
        {movie + " --at 0 --out " + blocked.string(), 1, "Cannot write the frame at beat 0"},
        {movie + " --out /dev/null/frames", 1, "Cannot make the folder \"/dev/null/frames\""},
        {movie + " --fps 0", 64, "not a frame rate above 0 and up to 1000: 0"},
        {movie + " --fps 1001", 64, "not a frame rate"},
        {movie + " --fps 30x", 64, "not a frame rate"},
        {movie + " --frames 5-2", 64, "not a range of frames A-B"},
        {movie + " --frames -1-2", 64, "not a range of frames"},
        {movie + " --frames 3", 64, "not a range of frames"},
        {movie + " --preroll -1", 64, "not a number of frames from 0"},
        {movie + " --preroll automatic", 64,
         "not a number of frames from 0 to 1000000, auto or auto:N: automatic"},
        {movie + " --preroll auto:", 64, "not a number of frames from 0 to 1000000, auto or auto:N: auto:"},
        {movie + " --every 2", 64, "--every goes with --profile, without --out and --video"},
        {movie + " --every 2 --profile p.json --out x", 64, "--every goes with --profile"},
        {movie + " --every 0 --profile p.json", 64, "not a number of frames from 1"},
        {movie + " --count --profile p.json", 64, "--count goes with --fps, --preroll and --music only"},
        {movie + " --at 0 --profile /dev/null/p.json", 1, "Cannot write the profile: cannot write /dev/null/p.json"},
        {movie + " --video x.mp4 --crf 52", 64, "not a CRF from 0 to 51: 52"},
        {movie + " --crf 20", 64, "--crf and --music go with --video"},
        {movie + " --music demo.mp3", 64, "--crf and --music go with --video"},
        {movie + " --count --crf 20", 64, "--crf and --music go with --video"},
        {movie + " --fps 30 --step 1", 64, "--at and --step exclude --fps, --frames and --video"},
        {movie + " --video x.mp4 --at 1", 64, "--at and --step exclude --fps"},
        {movie + " --resume", 64, "--resume goes with --out, without --video"},
        {movie + " --resume --out x --video x.mp4", 64, "--resume goes with --out"},
        {movie + " --video x.mp4 --size 33x18", 64, "a video's width and height must be even"},
        {movie + " --fps 10 --frames 12-20", 1, "The movie has 12 frames at 10 frames a second (0-11): there is no "
                                                "frame 12."},
        {movie + " --video " + testing::TempDir() + "x.mp4 --music " + testing::TempDir() + "no-such.mp3", 1,
         "Cannot write the video"},
        {movie + " --video /dev/null/x.mp4", 1, "Cannot write the video \"/dev/null/x.mp4\""},
        // --count: the frames --fps makes, those the range above goes beyond.
        {movie + " --count --fps 10", 0, "\n12 frames\n"},
        {movie + " --count --video x.mp4", 64, "--count goes with --fps, --preroll and --music only"},
        {movie + " --count --frames 0-3", 64, "--count goes with --fps, --preroll and --music only"},
        {movie + " --count --at 1", 64, "--count goes with --fps, --preroll and --music only"},
        {noMovie + " --count", 1, "has no movie: there is nothing to render"},
        {faulty + " --count", 1, "no slot \"no such\""},
    };
    // Each run puts --size 32x18 ahead of the case's own arguments, so a case that passes its own
    // --size gives a second one after it.
    for (const Case& c : cases) {
        LumoToolResult r = RunLumo("render" + kStubs + "--size 32x18 " + c.arguments, LumoOutput::Both);
        EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.out;
        // Messages are matched as substrings anywhere in the combined output, so a short prefix
        // such as "not a size" is enough for the cases after the first of each kind.
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.arguments << "\n" << r.out;
    }
    {
        // ... and only once: one error over both frames.
        LumoToolResult r = RunLumo("render" + kStubs + "--size 32x18 " +
                                       WriteTempDocument("render-no-fragment",
                                                         OverlayDocument("GBufferTargetA = vec4(1.0);", false)) +
                                       " --at 0,0.5",
                                   LumoOutput::Both);
        // Both frames are rendered, yet the totals count only one error, because the missing
        // fragment stub is reported once for the whole run.
        EXPECT_NE(r.out.find("2 frames, 1 errors"), std::string::npos) << r.out;
    }
    // Neither engine/main/ here nor the --stubs folder.
    EXPECT_EQ(RunLumo("render --stubs " + testing::TempDir() + "no-such-folder/ " + movie).status, 3);
}

}  // namespace

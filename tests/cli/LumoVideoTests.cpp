// `lumo render --video` and `lumo concat`, checked as a viewer would meet
// the result: decoded by Debian's ffprobe and ffmpeg. The production
// (tests/support/make_flash_production.py) flashes white at 2 seconds and its
// music clicks at 2 seconds, so that picture and sound can be lined up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/FlashProduction.h"
#include "tests/support/LumoToolRun.h"
#include "tests/support/MediaProbe.h"
#include "tests/support/TestMusic.h"
#include "tests/support/FileBytes.h"

namespace fs = std::filesystem;

namespace {

// The production: 8 beats at 120 BPM, the flash and the click at 2 s.
constexpr double kMovieSeconds = 4.0;
constexpr double kFlashSecond = 2.0;
// One MP3 packet: the audio may run on past the video's end by less.
constexpr double kMp3Packet = 1152.0 / 44100.0;

std::vector<std::string> Partials(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".partial") found.push_back(entry.path().filename().string());
    return found;
}

class LumoVideo : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = fs::path(testing::TempDir()) / ("lumo-video-" + std::to_string(getpid()));
        fs::remove_all(folder);
        made = MakeFlashProduction(folder / "production");
    }
    static void TearDownTestSuite() { fs::remove_all(folder); }

    void SetUp() override {
        if (!made) GTEST_SKIP() << kFlashProductionNeeds;
    }

    static std::string Document() { return (folder / "production" / "demo.lumo").string(); }
    static fs::path Output(const std::string& name) {
        const fs::path path = folder / name;
        fs::remove_all(path);
        return path;
    }

    static inline fs::path folder;
    static inline bool made = false;
};

// The first frame the flash lights and the first sample of the click, in
// seconds of the video's own timeline; NAN when not found.
struct Sync {
    double flash = NAN;
    double click = NAN;
};

Sync MeasureSync(const std::string& video) {
    Sync sync;
    const MediaProbe::Streams streams = MediaProbe::Probe(video);
    const double fps = [&] {
        const std::string rate = streams.Video("r_frame_rate");
        const size_t slash = rate.find('/');
        return slash == std::string::npos ? 0.0 : std::atof(rate.c_str()) / std::atof(rate.c_str() + slash + 1);
    }();
    const std::vector<std::vector<uint8_t>> frames = MediaProbe::DecodeGreyFrames(video);
    for (size_t i = 0; i < frames.size(); ++i) {
        if (MediaProbe::Mean(frames[i]) > 200.0) {  // the background stays below 128
            sync.flash = streams.VideoNumber("start_time") + static_cast<double>(i) / fps;
            break;
        }
    }
    const std::vector<int16_t> samples = MediaProbe::DecodeSamples(video);
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > 8000) {
            sync.click = streams.AudioNumber("start_time") + static_cast<double>(i) / MediaProbe::kSampleRate;
            break;
        }
    }
    return sync;
}

TEST_F(LumoVideo, WritesH264WithTheMusicInSync) {
    struct Case {
        const char* fps;  // empty: the default, 60
        double rate;
        const char* size;
    } cases[] = {{"", 60.0, "64x36"}, {"--fps 25", 25.0, "96x54"}, {"--fps 30", 30.0, "64x36"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        const fs::path video = Output("sync.mp4");
        const LumoToolResult r = RunLumo("render" + kStubs + "--size " + c.size + " " + c.fps + " --video " +
                                             video.string() + " " + Document(),
                                         LumoOutput::Both);
        ASSERT_EQ(r.status, 0) << r.out;
        // Frames 0 to 4 s inclusive.
        const int frames = static_cast<int>(std::lround(kMovieSeconds * c.rate)) + 1;
        EXPECT_NE(r.out.find(std::to_string(frames) + " frames, 0 errors\n"), std::string::npos) << r.out;

        const MediaProbe::Streams streams = MediaProbe::Probe(video.string());
        EXPECT_EQ(streams.count, 2);
        EXPECT_EQ(streams.Video("codec_name"), "h264");
        EXPECT_EQ(streams.Video("pix_fmt"), "yuv420p");
        EXPECT_EQ(streams.Video("width") + "x" + streams.Video("height"), c.size);
        EXPECT_EQ(streams.Video("r_frame_rate"), std::to_string(static_cast<int>(c.rate)) + "/1");
        EXPECT_EQ(streams.Video("avg_frame_rate"), std::to_string(static_cast<int>(c.rate)) + "/1");
        EXPECT_EQ(streams.VideoNumber("nb_read_frames"), frames);
        EXPECT_DOUBLE_EQ(streams.VideoNumber("start_time"), 0.0);
        EXPECT_NEAR(streams.VideoNumber("duration"), frames / c.rate, 1e-3);
        // The music starts with frame 0 and ends with the video, not with
        // its own 5 seconds.
        EXPECT_EQ(streams.Audio("codec_name"), "mp3");
        EXPECT_DOUBLE_EQ(streams.AudioNumber("start_time"), 0.0);
        EXPECT_GE(streams.AudioNumber("duration"), frames / c.rate - 1e-3);
        EXPECT_LT(streams.AudioNumber("duration"), frames / c.rate + kMp3Packet);

        const Sync sync = MeasureSync(video.string());
        EXPECT_NEAR(sync.flash, kFlashSecond, 0.5 / c.rate);
        EXPECT_NEAR(sync.click, kFlashSecond, 1e-3);
        EXPECT_LT(std::abs(sync.flash - sync.click), 1.0 / c.rate);
    }
}

TEST_F(LumoVideo, SilentWithoutMusicAndSegmentsLeaveItToConcat) {
    const fs::path alone = Output("alone");
    fs::create_directories(alone);
    fs::copy_file(Document(), alone / "demo.lumo");
    const fs::path video = Output("silent.mp4");
    // Run from the test's folder, which has no demo.mp3 either.
    LumoToolResult r = RunLumo("render" + kStubs + "--size 32x18 --fps 10 --video " + video.string() + " " +
                                   (alone / "demo.lumo").string(),
                               LumoOutput::Both);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("the video is silent"), std::string::npos) << r.out;
    MediaProbe::Streams streams = MediaProbe::Probe(video.string());
    EXPECT_EQ(streams.count, 1);
    EXPECT_EQ(streams.VideoNumber("nb_read_frames"), 41);

    // A segment that does not start with frame 0 has no music of its own.
    r = RunLumo("render" + kStubs + "--size 32x18 --fps 10 --frames 10-19 --video " + video.string() + " " +
                    Document(),
                LumoOutput::Both);
    EXPECT_EQ(r.status, 0) << r.out;
    streams = MediaProbe::Probe(video.string());
    EXPECT_EQ(streams.count, 1);
    EXPECT_EQ(streams.VideoNumber("nb_read_frames"), 10);
}

TEST_F(LumoVideo, ConcatenatedSegmentsEqualTheWholeRender) {
    // Lossless (CRF 0): the decoded frames of both must be exactly equal.
    const std::string common = "render" + kStubs + "--size 64x36 --fps 30 --crf 0 ";
    const fs::path whole = Output("whole.mp4");
    ASSERT_EQ(RunLumo(common + "--video " + whole.string() + " " + Document()).status, 0);
    // Uneven segments, two of one frame one after the other (the next
    // segment's first packets are decoded before the frame of the one
    // before is shown); the last range runs past the end of the movie (120).
    const char* ranges[] = {"0-44", "45-45", "46-46", "47-59", "60-99", "100-150"};
    std::string segments;
    for (const char* range : ranges) {
        const fs::path segment = Output(std::string("segment-") + range + ".mp4");
        const LumoToolResult r =
            RunLumo(common + "--frames " + range + " --video " + segment.string() + " " + Document(), LumoOutput::Both);
        ASSERT_EQ(r.status, 0) << range << "\n" << r.out;
        segments += " " + segment.string();
    }
    const fs::path joined = Output("joined.mp4");
    const std::string music = (folder / "production" / "demo.mp3").string();
    LumoToolResult r = RunLumo("concat --out " + joined.string() + " --music " + music + segments, LumoOutput::Both);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("6 segments, 121 frames, 4.03 s"), std::string::npos) << r.out;

    const MediaProbe::Streams a = MediaProbe::Probe(whole.string());
    const MediaProbe::Streams b = MediaProbe::Probe(joined.string());
    for (const char* key : {"codec_name", "pix_fmt", "width", "height", "r_frame_rate", "nb_read_frames", "duration",
                            "start_time"}) {
        EXPECT_EQ(a.Video(key), b.Video(key)) << key;
    }
    for (const char* key : {"codec_name", "start_time", "duration"}) EXPECT_EQ(a.Audio(key), b.Audio(key)) << key;
    // Frame by frame the same picture (the background rises about a level
    // a frame, so a frame lost or doubled at a join shows).
    const std::vector<std::vector<uint8_t>> wholeFrames = MediaProbe::DecodeGreyFrames(whole.string());
    const std::vector<std::vector<uint8_t>> joinedFrames = MediaProbe::DecodeGreyFrames(joined.string());
    ASSERT_EQ(wholeFrames.size(), 121u);
    ASSERT_EQ(joinedFrames.size(), wholeFrames.size());
    for (size_t i = 0; i < wholeFrames.size(); ++i) EXPECT_EQ(joinedFrames[i], wholeFrames[i]) << "frame " << i;
    EXPECT_NE(wholeFrames[44], wholeFrames[45]);
    const Sync sync = MeasureSync(joined.string());
    EXPECT_LT(std::abs(sync.flash - sync.click), 1.0 / 30.0);

    // Segments that do not continue each other, and ones that cannot be read.
    const fs::path other = Output("other-size.mp4");
    ASSERT_EQ(RunLumo("render" + kStubs + "--size 32x18 --fps 30 --frames 0-9 --video " + other.string() + " " +
                      Document())
                  .status,
              0);
    struct Case {
        std::string arguments;
        int status;
        const char* message;
    } cases[] = {
        {"--out " + joined.string() + segments + " " + other.string(), 1, "does not continue"},
        {"--out " + joined.string() + " " + music, 1, "cannot read a video"},
        {"--out " + joined.string() + " " + (folder / "no-such.mp4").string(), 1, "cannot read a video"},
        {"--out " + (folder / "no-such-folder" / "x.mp4").string() + segments, 1, "cannot create"},
        {"--out " + joined.string(), 64, "usage: lumo"},
        {whole.string(), 64, "usage: lumo"},
    };
    for (const Case& c : cases) {
        r = RunLumo("concat " + c.arguments, LumoOutput::Both);
        EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.arguments << "\n" << r.out;
    }
    // The failed joins left the earlier video as it was, and nothing partial.
    EXPECT_EQ(MediaProbe::Probe(joined.string()).VideoNumber("nb_read_frames"), 121);
    EXPECT_TRUE(Partials(folder).empty());
}

// Starts lumo with `arguments` (split at spaces), standard output and error
// into files; returns its process id.
pid_t StartLumo(const std::string& arguments, const fs::path& out, const fs::path& err) {
    std::vector<std::string> words;
    for (size_t start = 0; start < arguments.size();) {
        size_t end = arguments.find(' ', start);
        if (end == std::string::npos) end = arguments.size();
        if (end > start) words.push_back(arguments.substr(start, end - start));
        start = end + 1;
    }
    std::vector<char*> argv{const_cast<char*>(LUMO_TOOL_PATH)};
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, LUMO_TOOL_PATH, &files, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

TEST_F(LumoVideo, AnInterruptedRenderLeavesAPlayableVideoAndWholeFrames) {
    struct Case {
        int signal;
        int status;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        const fs::path frames = Output("interrupted");
        const fs::path video = Output("interrupted.mp4");
        const fs::path out = folder / "interrupted.out";
        const fs::path err = folder / "interrupted.err";
        // 1,201 frames: far more than are done before the signal comes.
        const pid_t pid = StartLumo("render" + kStubs + "--size 128x72 --fps 300 --out " + frames.string() +
                                        " --video " + video.string() + " " + Document(),
                                    out, err);
        ASSERT_GT(pid, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        auto written = [&frames] {
            std::error_code ignored;
            return std::distance(fs::directory_iterator(frames, ignored), fs::directory_iterator());
        };
        while (written() < 20 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kill(pid, c.signal);
        int raw = 0;
        ASSERT_EQ(waitpid(pid, &raw, 0), pid);
        ASSERT_TRUE(WIFEXITED(raw)) << FileBytes(err);
        EXPECT_EQ(WEXITSTATUS(raw), c.status) << FileBytes(err);

        const std::string summary = FileBytes(out);
        const int done = std::atoi(summary.c_str());
        EXPECT_NE(summary.find(" frames, 0 errors"), std::string::npos) << summary;
        EXPECT_GE(done, 20);
        EXPECT_LT(done, 1201);
        EXPECT_TRUE(Partials(folder).empty());
        EXPECT_TRUE(Partials(frames).empty());
        EXPECT_EQ(static_cast<int>(std::distance(fs::directory_iterator(frames), fs::directory_iterator())), done);
        const MediaProbe::Streams streams = MediaProbe::Probe(video.string());
        EXPECT_EQ(streams.VideoNumber("nb_read_frames"), done);
        EXPECT_EQ(static_cast<int>(MediaProbe::DecodeGreyFrames(video.string()).size()), done);
        EXPECT_LT(streams.AudioNumber("duration"), done / 300.0 + kMp3Packet);
    }
}

// After the first SIGINT or SIGTERM, the other one ends the program at once
// too: nothing unfinished stands under a final name.
TEST_F(LumoVideo, ASecondStopSignalOfEitherKindEndsAtOnce) {
    const int pairs[][2] = {{SIGINT, SIGTERM}, {SIGTERM, SIGINT}};
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair[0]);
        const fs::path frames = Output("stopped");
        const fs::path video = Output("stopped.mp4");
        const fs::path err = folder / "stopped.err";
        const pid_t pid = StartLumo("render" + kStubs + "--size 128x72 --fps 300 --out " + frames.string() +
                                        " --video " + video.string() + " " + Document(),
                                    folder / "stopped.out", err);
        ASSERT_GT(pid, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        std::error_code ignored;
        while (std::distance(fs::directory_iterator(frames, ignored), fs::directory_iterator()) < 5 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kill(pid, pair[0]);
        kill(pid, pair[1]);
        int raw = 0;
        ASSERT_EQ(waitpid(pid, &raw, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(raw)) << "exited with " << WEXITSTATUS(raw) << "\n" << FileBytes(err);
        EXPECT_FALSE(fs::exists(video));
        for (const auto& entry : fs::directory_iterator(frames)) {
            if (entry.path().extension() != ".jpeg") continue;
            const std::string jpeg = FileBytes(entry.path());  // whole: from its start to its end marker
            ASSERT_GE(jpeg.size(), 4u) << entry.path();
            EXPECT_EQ(jpeg.substr(0, 2), "\xff\xd8") << entry.path();
            EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xff\xd9") << entry.path();
        }
    }
}

TEST_F(LumoVideo, ResumeRendersOnlyTheMissingFrames) {
    const fs::path frames = Output("resume");
    const std::string command = "render" + kStubs + "--size 64x36 --fps 15 --out " + frames.string() + " ";
    LumoToolResult r = RunLumo(command + Document());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "61 frames, 0 errors\n");
    // Frames lost to an interruption: two in the middle, the last one, and
    // one that was being written (left under its temporary name).
    const char* lost[] = {"frame-000030.jpeg", "frame-000031.jpeg", "frame-000060.jpeg", "frame-000045.jpeg"};
    std::vector<std::string> before;
    for (const char* name : lost) {
        before.push_back(FileBytes(frames / name));
        fs::remove(frames / name);
    }
    std::ofstream(frames / "frame-000045.jpeg.partial") << "half a frame";
    r = RunLumo(command + "--resume " + Document(), LumoOutput::Both);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("57 frames were there already\n4 frames, 0 errors\n"), std::string::npos) << r.out;
    // The same frames as the whole render: each one after the preroll that
    // leads up to it.
    for (size_t i = 0; i < std::size(lost); ++i) EXPECT_EQ(FileBytes(frames / lost[i]), before[i]) << lost[i];
    EXPECT_TRUE(Partials(frames).empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(frames), fs::directory_iterator()), 61);

    r = RunLumo(command + "--resume " + Document(), LumoOutput::Both);
    EXPECT_NE(r.out.find("61 frames were there already\n0 frames, 0 errors\n"), std::string::npos) << r.out;
}

}  // namespace

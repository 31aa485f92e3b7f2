// `lumo play` and `lumo-player` in a real X server (Xvfb, started by the
// fixture on a free display and ended after each test): what the window
// shows, the keys, live edits, the end of a run, and a display or sound
// device that goes away. The production (tests/tools/make_play_production.py)
// fills the screen with one colour per beat, so the picture tells the beat,
// and has a mark in its top-left corner that the edits change.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/JpegImage.h"
#include "tests/support/TestMusic.h"
#include "tests/support/XServer.h"

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
// lumo play renders at a quarter of the window's size in each direction.
constexpr int kRenderWidth = 320;
constexpr int kRenderHeight = 180;
constexpr int kScale = 4;
// Start-up of a player under the load of a shared machine: the window
// appears at once, the first frame after the engine and the production;
// the driver's first frame (it compiles its own code for each shader) can
// take many seconds too, and Escape is seen after the frame in hand.
constexpr double kStartSeconds = 90.0;
// The sanitizer build runs the test's screen captures and the player's
// reloads several times slower: its time limits stretch by this much.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSlowdown = 6;
#else
constexpr int kSlowdown = 1;
#endif

const std::string kBlendStub = "engine/main/postprocess/gaussianblur-blend-msaa.shader";

// The blend stub of post-processing, replaced by one that shows the scene
// with its red and blue swapped, and one that does not compile.
const char* kSwappedBlendStub = R"(:name "postprocess/gaussianblur-blend-msaa"
:input vec2 vTexCoord
:output vec4 GBufferTargetA
:global sampler2DMS gGBufferSourceA
:global float gGBufferSampleCount

SHADER
{
  GBufferTargetA = vec4(lumoResolve(gGBufferSourceA, ivec2(gl_FragCoord.xy), gGBufferSampleCount).bgr, 1.0);
}
)";
const char* kBrokenBlendStub = R"(:name "postprocess/gaussianblur-blend-msaa"
:output vec4 GBufferTargetA

SHADER
{
  GBufferTargetA = vec4(undefinedName, 1.0);
}
)";

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

class LivePlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = std::filesystem::temp_directory_path() / ("lumo-live-" + std::to_string(getpid()) + "-" + info->name());
        std::filesystem::remove_all(folder);
        production = folder / "production";
        x = std::make_unique<XServer>(kScreenWidth, kScreenHeight, folder / "x");
        ASSERT_TRUE(x->Ready()) << x->Error();
        WriteProduction("1,1,1");
        std::filesystem::create_directories(production / "engine");
        std::filesystem::copy(std::filesystem::path(LUMO_SOURCE_DIR) / "engine" / "main", production / "engine" / "main",
                              std::filesystem::copy_options::recursive);
    }
    void TearDown() override {
        processes.clear();  // killed unless they ended
        x.reset();
        if (!HasFailure() && std::getenv("LUMO_KEEP_PLAYER_RUNS") == nullptr) std::filesystem::remove_all(folder);
    }

    // Writes the production with its corner mark in `mark` ("R,G,B" from 0
    // to 1): into a folder beside it, then renamed over demo.lumo, as an
    // editor that saves through a temporary file does.
    void WriteProduction(const std::string& mark) {
        const std::filesystem::path scratch = folder / "scratch";
        const std::string command = "python3 " + Quoted(std::filesystem::path(LUMO_SOURCE_DIR) / "tests" / "tools" /
                                                        "make_play_production.py") +
                                    " --mark " + mark + " " + Quoted(scratch);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::filesystem::create_directories(production);
        std::filesystem::rename(scratch / "demo.lumo", production / "demo.lumo");
        std::filesystem::rename(scratch / "loading.lumo", production / "loading.lumo");
    }
    // Writes a file of the production in place.
    void WriteInPlace(const std::string& relative, const std::string& text) {
        std::ofstream(production / relative, std::ios::binary) << text;
    }

    // Starts a program on the X server, in the production folder, with
    // sound going to a file (SDL's disk driver).
    LiveProcess& Start(const std::vector<std::string>& arguments, const std::string& audioFile = "") {
        std::map<std::string, std::string> environment = x->Environment();
        environment["SDL_AUDIODRIVER"] = "disk";
        environment["SDL_DISKAUDIOFILE"] = audioFile.empty() ? (folder / "sound.raw").string() : audioFile;
        const std::filesystem::path log = folder / ("log-" + std::to_string(processes.size()) + ".txt");
        processes.push_back(std::make_unique<LiveProcess>(arguments, environment, production, log));
        return *processes.back();
    }
    LiveProcess& StartPlay(std::vector<std::string> options, const std::string& audioFile = "") {
        options.insert(options.begin(), {LUMO_TOOL_PATH, "play", "--window", "--size",
                                         std::to_string(kRenderWidth) + "x" + std::to_string(kRenderHeight)});
        return Start(options, audioFile);
    }

    // Waits for lumo play's window and for its first frames (its title
    // shows a frame rate once frames are drawn).
    std::string WaitForPlayWindow(LiveProcess& play) {
        const std::string window = x->WaitForWindow("lumo play", kStartSeconds);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(kStartSeconds);
        while (!window.empty() && play.Running() && std::chrono::steady_clock::now() < giveUp) {
            if (FrameRate(window) > 0.0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return window;
    }

    // The beat the title shows (-1 when it shows none).
    double Beat(const std::string& window) const {
        const std::string title = x->WindowTitle(window);
        const size_t at = title.find("beat ");
        return at == std::string::npos ? -1.0 : std::atof(title.c_str() + at + 5);
    }
    // The frame rate the title shows (0 before the first frames are drawn).
    double FrameRate(const std::string& window) const {
        const std::string title = x->WindowTitle(window);
        const size_t at = title.find(" frames/s");
        if (at == std::string::npos) return 0.0;
        const size_t start = title.rfind(' ', at - 1);
        return std::atof(title.c_str() + (start == std::string::npos ? 0 : start + 1));
    }
    // How long a key may take to show in the title or the picture: a frame
    // or two, which on a loaded machine can take seconds.
    static std::chrono::steady_clock::time_point KeyDeadline() {
        return std::chrono::steady_clock::now() + std::chrono::seconds(20 * kSlowdown);
    }
    // Waits until the title says the playback is paused and returns its beat.
    double WaitForPause(const std::string& window) const {
        for (const auto deadline = KeyDeadline(); std::chrono::steady_clock::now() < deadline;) {
            if (x->WindowTitle(window).find("(paused)") != std::string::npos) return Beat(window);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1.0;
    }
    // Presses `keys` and waits until the title's beat is `expected` (within
    // a hundredth); returns the beat shown last.
    double PressAndWaitForBeat(const std::string& window, const std::string& keys, double expected) const {
        x->Key(window, keys);
        double beat = -1.0;
        for (const auto deadline = KeyDeadline(); std::chrono::steady_clock::now() < deadline;) {
            beat = Beat(window);
            if (std::fabs(beat - expected) < 0.011) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return beat;
    }
    // The whole beats the picture may show when the title says `titleBeat`:
    // the title rounds to a hundredth, so "9.00" may be 8.996, whose picture
    // is beat 8's.
    static std::pair<int, int> BeatsOfTitle(double titleBeat) {
        return {static_cast<int>(std::floor(titleBeat - 0.006)), static_cast<int>(std::floor(titleBeat + 0.006))};
    }
    static bool ShowsBeatOfTitle(const ScreenImage& picture, double titleBeat) {
        if (picture.width == 0) return false;
        const auto [below, above] = BeatsOfTitle(titleBeat);
        const int shown = BeatShown(picture);
        return shown == below || shown == above;
    }
    // The window's picture once it shows the colour of the beat the title
    // says: the title changes before the frame of the new beat is on the
    // screen. The last picture taken when it does not come.
    ScreenImage PictureOfBeat(const std::string& window, double titleBeat) const {
        ScreenImage picture = Picture(window);
        for (const auto deadline = KeyDeadline();
             !ShowsBeatOfTitle(picture, titleBeat) && std::chrono::steady_clock::now() < deadline;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            picture = Picture(window);
        }
        return picture;
    }

    // The window's picture, reduced to the render size.
    ScreenImage Picture(const std::string& window) const {
        int wx = 0, wy = 0, w = 0, h = 0;
        EXPECT_TRUE(x->WindowGeometry(window, wx, wy, w, h));
        const ScreenImage screen = x->Capture();
        EXPECT_TRUE(screen.error.empty()) << screen.error;
        if (!screen.error.empty() || w != kRenderWidth * kScale || h != kRenderHeight * kScale || wx < 0 || wy < 0 ||
            wx + w > screen.width || wy + h > screen.height)
            return ScreenImage{};
        return screen.Cropped(wx, wy, w, h).Reduced(kScale);
    }
    // The colour of the middle of the picture (the beat's colour) and of
    // its top-left mark.
    static ScreenImage::Pixel Middle(const ScreenImage& picture) {
        return picture.Mean(picture.width / 2 - 4, picture.height / 2 - 4, 8, 8);
    }
    // The mark's colour by name: "white", "red", "green", "blue"... (each
    // channel on or off against the brightest, which the glow of
    // post-processing lifts a little), or "dark".
    static std::string Mark(const ScreenImage& picture) {
        if (picture.width == 0) return "none";
        const ScreenImage::Pixel p = picture.Mean(8, 8, 8, 8);
        const int brightest = std::max({p.r, p.g, p.b});
        if (brightest < 150) return "dark";
        auto on = [&](int v) { return v * 10 > brightest * 7 ? 1 : 0; };
        const char* names[8] = {"black", "blue", "green", "cyan", "red", "magenta", "yellow", "white"};
        return names[on(p.r) * 4 + on(p.g) * 2 + on(p.b)];
    }

    // What `lumo render` gives for the production at `beat`, at the render size.
    ScreenImage Rendered(double beat) {
        const std::filesystem::path out = folder / "rendered";
        std::filesystem::remove_all(out);
        char at[32];
        std::snprintf(at, sizeof at, "%.3f", beat);
        const std::string command = "cd " + Quoted(production) + " && " + LUMO_TOOL_PATH + " render --size " +
                                    std::to_string(kRenderWidth) + "x" + std::to_string(kRenderHeight) + " --at " + at +
                                    " --out " + Quoted(out) + " demo.lumo >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        ScreenImage image;
        for (const auto& entry : std::filesystem::directory_iterator(out)) {
            const JpegImage jpeg = JpegImage::Load(entry.path().string());
            image.width = jpeg.width;
            image.height = jpeg.height;
            for (int y = 0; y < jpeg.height; ++y)
                for (int x0 = 0; x0 < jpeg.width; ++x0) {
                    const JpegImage::Pixel p = jpeg.At(x0, y);
                    image.rgb.insert(image.rgb.end(), {static_cast<uint8_t>(p.r), static_cast<uint8_t>(p.g),
                                                       static_cast<uint8_t>(p.b)});
                }
        }
        return image;
    }

    // The colour of beat b (make_play_production.py), as 8-bit levels.
    static ScreenImage::Pixel BeatColour(int b) {
        auto level = [](double v) { return static_cast<int>(std::lround(v * 255.0)); };
        return ScreenImage::Pixel{level(0.15 + 0.7 * (b % 4) / 3.0), level(0.15 + 0.7 * (b / 4 % 4) / 3.0),
                                  level(0.15 + 0.7 * (b / 16 % 2))};
    }
    // The beat whose colour is nearest to the middle of `picture`.
    static int BeatShown(const ScreenImage& picture) {
        if (picture.width == 0) return -1;
        const ScreenImage::Pixel middle = Middle(picture);
        int best = 0;
        for (int b = 1; b < 32; ++b)
            if (ColourDistance(BeatColour(b), middle) < ColourDistance(BeatColour(best), middle)) best = b;
        return best;
    }

    std::filesystem::path folder;
    std::filesystem::path production;
    std::unique_ptr<XServer> x;
    std::vector<std::unique_ptr<LiveProcess>> processes;
};

// The window shows what `lumo render` gives for the beat in the title,
// --from starts there, and every key moves to the beat it should; the music
// plays; Escape ends the run with status 0.
TEST_F(LivePlayTest, ShowsTheRenderedBeatAndFollowsTheKeys) {
    const std::string missing = TestMusic::WhyUnavailable();
    ASSERT_TRUE(missing.empty()) << missing;
    ASSERT_TRUE(TestMusic::Make(production / "demo.mp3", 20.0));
    LiveProcess& play = StartPlay({"--from", "8"});
    const std::string window = WaitForPlayWindow(play);
    ASSERT_FALSE(window.empty()) << play.Log();

    x->Key(window, "space");
    const double paused = WaitForPause(window);
    ASSERT_GE(paused, 8.0) << x->WindowTitle(window) << play.Log();
    ASSERT_LT(paused, 20.0) << x->WindowTitle(window);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a frame drawn at the paused time
    const ScreenImage picture = PictureOfBeat(window, paused);
    ASSERT_GT(picture.width, 0);
    EXPECT_TRUE(ShowsBeatOfTitle(picture, paused)) << "beat shown " << BeatShown(picture) << ", title " << paused;
    // Rendered on the same side of a whole beat as the picture.
    const double renderedBeat = BeatShown(picture) < std::floor(paused) ? paused - 0.004 : paused;
    const ScreenImage rendered = Rendered(renderedBeat);
    ASSERT_EQ(rendered.width, picture.width);
    ASSERT_EQ(rendered.height, picture.height);
    long difference = 0;
    for (size_t i = 0; i < picture.rgb.size(); ++i) difference += std::abs(picture.rgb[i] - rendered.rgb[i]);
    EXPECT_LT(static_cast<double>(difference) / static_cast<double>(picture.rgb.size()), 3.0)
        << "mean difference from lumo render at beat " << renderedBeat;
    EXPECT_EQ(Mark(picture), "white");

    struct Step {
        const char* key;
        double change;  // beats; NAN: to the start
    };
    const Step steps[] = {{"Right", 1}, {"Page_Down", 8}, {"Left", -1}, {"Page_Up", -8}, {"Home", NAN}};
    double beat = paused;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        const double expected = std::isnan(step.change) ? 0.0 : beat + step.change;
        beat = PressAndWaitForBeat(window, step.key, expected);
        EXPECT_NEAR(beat, expected, 0.011) << x->WindowTitle(window);
        const ScreenImage shown = PictureOfBeat(window, beat);
        EXPECT_TRUE(ShowsBeatOfTitle(shown, beat)) << "beat shown " << BeatShown(shown) << ", title " << beat;
    }

    x->Key(window, "Escape");
    EXPECT_EQ(play.Wait(kStartSeconds), 0) << play.Log();
    // The music went to the sound device. It plays only while the test is
    // not paused, which on a loaded machine may be little more than half a
    // second: a quarter of a second of the tone at least (stereo samples).
    const std::vector<int16_t> samples = TestMusic::ReadSamples(folder / "sound.raw");
    EXPECT_GE(TestMusic::LoudSamples(samples), 22050u) << samples.size() << " samples\n" << play.Log();
}

// --loop keeps the playback inside its beats; L switches the loop off.
TEST_F(LivePlayTest, LoopsBetweenTheGivenBeatsUntilLSwitchesItOff) {
    LiveProcess& play = StartPlay({"--loop", "4-6"});
    const std::string window = WaitForPlayWindow(play);
    ASSERT_FALSE(window.empty()) << play.Log();
    // Two seconds are over four beats at 135 BPM: the loop came round. (A
    // capture may catch the window between two frames: one may miss.)
    double highest = 0.0;
    int inLoop = 0;
    std::string shownBeats;
    constexpr int kSamples = 20;
    for (int i = 0; i < kSamples; ++i) {
        const double beat = Beat(window);
        EXPECT_GE(beat, 4.0) << x->WindowTitle(window);
        EXPECT_LT(beat, 6.0) << x->WindowTitle(window);
        highest = std::max(highest, beat);
        const int shown = BeatShown(Picture(window));
        if (shown == 4 || shown == 5) ++inLoop;
        shownBeats += " " + std::to_string(shown);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_GE(inLoop, kSamples - 1) << "beats shown:" << shownBeats;
    EXPECT_GT(highest, 5.0);
    x->Key(window, "l");
    bool beyond = false;
    for (const auto deadline = KeyDeadline(); !beyond && std::chrono::steady_clock::now() < deadline;) {
        beyond = Beat(window) > 6.5;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(beyond) << x->WindowTitle(window);
    x->Key(window, "Escape");
    EXPECT_EQ(play.Wait(kStartSeconds), 0) << play.Log();
}

// Edits show while it plays: a document saved through a temporary file and
// a changed library stub are picked up within a second; a broken document
// or stub keeps the last good picture and the process alive, and fixing it
// is picked up again.
TEST_F(LivePlayTest, EditsShowWithinASecondAndBrokenEditsKeepTheLastGoodPicture) {
    LiveProcess& play = StartPlay({});
    const std::string window = WaitForPlayWindow(play);
    ASSERT_FALSE(window.empty()) << play.Log();
    x->Key(window, "space");
    ASSERT_GE(WaitForPause(window), 0.0);

    // Waits up to three seconds (times kSlowdown) for the mark to take `colour`; the time
    // from the call to the start of the screen capture that showed it.
    std::string seen;
    auto waitForMark = [&](const std::string& colour) {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(3000 * kSlowdown)) {
            const auto captured = std::chrono::steady_clock::now();
            seen = Mark(Picture(window));
            if (seen == colour) return std::chrono::duration<double>(captured - start).count();
        }
        return -1.0;
    };
    ASSERT_GE(waitForMark("white"), 0.0);

    WriteProduction("0,1,0");
    const double seconds = waitForMark("green");
    EXPECT_GE(seconds, 0.0) << play.Log();
    // Within a second as a rule (the reload itself takes a quarter to half
    // a second here); two on a machine whose cores are shared by many builds.
    EXPECT_LT(seconds, 2.0 * kSlowdown);
    const std::string log = play.Log();
    const size_t reported = log.find("demo.lumo reloaded");
    std::printf("edit to picture: %.0f ms (lumo play: %s)\n", seconds * 1000.0,
                reported == std::string::npos ? "" : log.substr(reported, log.find('\n', reported) - reported).c_str());

    struct Broken {
        const char* what;
        std::string file;
        std::string text;
        std::string fix;  // what mends it
        std::string before;
        std::string after;
    };
    const Broken cases[] = {
        {"document", "demo.lumo", "{\"nodes\": [", "", "green", "red"},
        // The swapped stub shows the red mark blue.
        {"stub", kBlendStub, kBrokenBlendStub, kSwappedBlendStub, "red", "blue"},
    };
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.what);
        const int keptBefore = play.Count("kept the last good production");
        WriteInPlace(c.file, c.text);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        EXPECT_TRUE(play.Running()) << play.Log();
        EXPECT_EQ(play.Count("kept the last good production"), keptBefore + 1) << play.Log();
        EXPECT_EQ(Mark(Picture(window)), c.before);
        if (c.fix.empty()) {
            WriteProduction("1,0,0");
        } else {
            WriteInPlace(c.file, c.fix);
        }
        EXPECT_GE(waitForMark(c.after), 0.0) << "the mark shows " << seen << "\n" << play.Log();
    }
    x->Key(window, "Escape");
    EXPECT_EQ(play.Wait(kStartSeconds), 0) << play.Log();
}

// lumo-player in a window: 1280 × 720, titled "mervane demo"; full screen
// covers the screen. Escape ends both with status 0.
TEST_F(LivePlayTest, PlayerOpensItsWindowOrCoversTheScreenAndEndsOnEscape) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int width, height;
    };
    const Case cases[] = {
        {"window", {LUMO_PLAYER_PATH, "--window"}, 1280, 720},
        {"full screen", {LUMO_PLAYER_PATH}, kScreenWidth, kScreenHeight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveProcess& player = Start(c.arguments);
        const std::string window = x->WaitForWindow("mervane demo", kStartSeconds);
        ASSERT_FALSE(window.empty()) << player.Log();
        int wx = 0, wy = 0, w = 0, h = 0;
        ASSERT_TRUE(x->WindowGeometry(window, wx, wy, w, h));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(x->WindowTitle(window), "mervane demo");
        // Escape once it plays (the production's first frames are drawn).
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(kStartSeconds);
        while (player.Running() && player.Count("Playing live") == 0 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        x->Key(window, "Escape");
        EXPECT_EQ(player.Wait(kStartSeconds), 0) << player.Log();
        EXPECT_EQ(player.Count("Played "), 1) << player.Log();
    }
}

// The X server goes away while lumo play and lumo-player play: both end
// within seconds with a message; a sound device that fails plays on
// without sound.
TEST_F(LivePlayTest, ALostDisplayEndsPlaybackAndALostSoundDeviceDoesNot) {
    // /dev/full takes no sample: the disk driver gives the device up.
    LiveProcess& silent = StartPlay({}, "/dev/full");
    const std::string window = WaitForPlayWindow(silent);
    ASSERT_FALSE(window.empty()) << silent.Log();
    const double before = Beat(window);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_GT(Beat(window), before + 1.0) << x->WindowTitle(window) << silent.Log();

    LiveProcess& player = Start({LUMO_PLAYER_PATH, "--window"});
    ASSERT_FALSE(x->WaitForWindow("mervane demo", kStartSeconds).empty()) << player.Log();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(kStartSeconds);
    while (player.Running() && player.Count("Playing live") == 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));

    x->Stop();
    EXPECT_EQ(silent.Wait(10), 3) << silent.Log();
    EXPECT_EQ(silent.Count("the display went away"), 1) << silent.Log();
    EXPECT_EQ(player.Wait(10), 2) << player.Log();
    EXPECT_EQ(player.Count("The display went away while playing; stopping."), 1) << player.Log();
}

}  // namespace

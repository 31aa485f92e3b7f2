// The fixture of the tests that play the live-play production in a real X
// server (Xvfb, started by the fixture on a free display and ended after
// each test): `lumo play`'s and `lumo studio`'s windows, their events, what
// they show and what `lumo render` gives for the same beat. The production
// (tests/cli/make-play-production.py) fills the screen with one colour per
// beat, so the picture tells the beat, and has a mark in its top-left corner
// that the edits change.
//
// The machine these tests run on is shared and often busy: they wait on
// what the program reports it did (its --events file), never on the clock,
// and take a screen capture only after the frame it should show was drawn.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/JpegImage.h"
#include "tests/support/PlayEvents.h"
#include "tests/support/XServer.h"

namespace live_play {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
// lumo play renders at a quarter of the window's size in each direction.
constexpr int kRenderWidth = 320;
constexpr int kRenderHeight = 180;
constexpr int kScale = 4;
// A frame's beat as the events file gives it reads back to the float it was
// drawn at; this much covers the conversions.
constexpr double kBeatDigits = 1e-5;
// The production's tempo (make-play-production.py).
constexpr double kBeatsPerSecond = 135.0 / 60.0;
// Its movie's length in beats.
constexpr double kMovieBeats = 32.0;

inline std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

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
        const std::string command = "python3 " + Quoted(std::filesystem::path(LUMO_SOURCE_DIR) / "tests" / "cli" /
                                                        "make-play-production.py") +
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
    // Starts lumo play, writing its events to a file that `events` follows.
    LiveProcess& StartPlay(std::vector<std::string> options, const std::string& audioFile = "") {
        const std::filesystem::path file = folder / ("events-" + std::to_string(processes.size()) + ".jsonl");
        options.insert(options.begin(), {LUMO_TOOL_PATH, "play", "--window", "--size",
                                         std::to_string(kRenderWidth) + "x" + std::to_string(kRenderHeight),
                                         "--events", file.string()});
        events = std::make_unique<PlayEvents>(file);
        return Start(options, audioFile);
    }

    // Waits for lumo play's window and for its first frame.
    std::string WaitForPlayWindow(LiveProcess& play) {
        const std::string window = x->WaitForWindow("lumo play", kStartSeconds);
        if (window.empty() || events->WaitForFrame(0, play, kStartSeconds) == PlayEvents::kNone) return "";
        return window;
    }

    // Presses `keys` (xdotool's names) and waits until lumo play has
    // handled the key it calls `name`; the index of that event.
    size_t PressKey(const std::string& window, const std::string& keys, const std::string& name, LiveProcess& play) {
        const size_t from = EventsSoFar();
        x->Key(window, keys);
        return events->WaitFor([&](const PlayEvent& e) { return e.Is("key", name); }, from, play, kEventSeconds);
    }
    // The first frame drawn after event `index`; kNone when none comes.
    size_t FrameAfter(size_t index, LiveProcess& play) {
        return index == PlayEvents::kNone ? PlayEvents::kNone : events->WaitForFrame(index + 1, play, kEventSeconds);
    }
    // The first reload decided (`result`: "taken" or "kept") from event `from` on.
    size_t WaitForReload(size_t from, const std::string& result, LiveProcess& play) {
        return events->WaitFor([&](const PlayEvent& e) { return e.Is("reload", result); }, from, play, kEventSeconds);
    }
    // The number of events read so far: where to look for what comes next.
    size_t EventsSoFar() {
        events->Poll();
        return events->Size();
    }

    // The beat the title shows (-1 when it shows none).
    double Beat(const std::string& window) const {
        const std::string title = x->WindowTitle(window);
        const size_t at = title.find("beat ");
        return at == std::string::npos ? -1.0 : std::atof(title.c_str() + at + 5);
    }
    // How long the title or the screen may lag behind a frame that was
    // drawn: the X server takes the title and the picture from lumo play
    // and the capture from xwd in its own order.
    static std::chrono::steady_clock::time_point ScreenDeadline() {
        return std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(kEventSeconds));
    }
    // The title's beat once it shows `expected` (within its rounding to a
    // hundredth) and `state` ("(paused)", or "" for any); the beat it showed
    // last when that does not come.
    double TitleBeat(const std::string& window, double expected, const std::string& state = "") const {
        double beat = -1.0;
        for (const auto deadline = ScreenDeadline(); std::chrono::steady_clock::now() < deadline;) {
            const std::string title = x->WindowTitle(window);
            beat = Beat(window);
            if (std::fabs(beat - expected) < 0.006 && title.find(state) != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return beat;
    }
    // Whether `picture` shows the colour of the frame drawn at `beat`.
    static bool ShowsBeat(const ScreenImage& picture, double beat) {
        if (picture.width == 0) return false;
        const int shown = BeatShown(picture);
        return shown == static_cast<int>(std::floor(beat - kBeatDigits)) ||
               shown == static_cast<int>(std::floor(beat + kBeatDigits));
    }
    // The window's picture once it `matches` (taken after the frame it
    // should show was drawn); the last picture taken when it does not.
    template <typename Matches>
    ScreenImage PictureThat(const std::string& window, Matches matches) const {
        ScreenImage picture = Picture(window);
        for (const auto deadline = ScreenDeadline(); !matches(picture) && std::chrono::steady_clock::now() < deadline;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            picture = Picture(window);
        }
        return picture;
    }
    ScreenImage PictureOfBeat(const std::string& window, double beat) const {
        return PictureThat(window, [&](const ScreenImage& p) { return ShowsBeat(p, beat); });
    }
    // The mark's colour once it is `colour`, the last one seen otherwise.
    std::string MarkOnScreen(const std::string& window, const std::string& colour) const {
        return Mark(PictureThat(window, [&](const ScreenImage& p) { return Mark(p) == colour; }));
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
        std::snprintf(at, sizeof at, "%.9f", beat);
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

    // The colour of beat b (make-play-production.py), as 8-bit levels.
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
    std::unique_ptr<PlayEvents> events;  // of the last lumo play started
};

}  // namespace live_play

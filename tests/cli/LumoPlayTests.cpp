// `lumo play` and `lumo-player` in a real X server (Xvfb, started by the
// fixture on a free display and ended after each test): what the window
// shows, the keys, live edits, the end of a run, and a display or sound
// device that goes away. The production (tests/cli/make-play-production.py)
// fills the screen with one colour per beat, so the picture tells the beat,
// and has a mark in its top-left corner that the edits change.
//
// The machine these tests run on is shared and often busy: they wait on
// what lumo play reports it did (its --events file: frames drawn, keys
// handled, reloads, music handed to the sound device), never on the clock,
// and take a screen capture only after the frame it should show was drawn.
// Their time limits only stop a program that hangs.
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

#include "core/DiagnosticCodes.h"
#include "tests/support/LivePlayFixture.h"
#include "tests/support/TestMusic.h"
#include "tests/support/FileBytes.h"

namespace {

using namespace live_play;

// The sound device's rate.
constexpr double kSampleRate = 44100.0;
constexpr int kChannels = 2;
// The music that must have reached the device before the test pauses it
// (half a second), and how far the music's position as heard may be from
// what the samples handed to the device add up to: up to a block (46 ms)
// behind, and a decoder's frame (26 ms) of seeking, with room to spare.
constexpr uint64_t kMusicFramesBeforePause = 22050;
constexpr double kPositionSlack = 0.25;
// The samples of a block that may go out after the count stopped (paused
// between the two).
constexpr uint64_t kBlockFrames = 2048;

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

// The line of the manual's page on messages that shows `code`: its example
// as lumo prints it.
std::string ExampleLine(const char* code) {
    const DiagnosticCode* row = DiagnosticCodes::Find(code);
    return row == nullptr ? std::string("(no code ") + code + ")" : std::string(row->example) + " [" + code + "]";
}

// Whether `line` is a whole line of `log`.
bool HasLine(const std::string& log, const std::string& line) {
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        if ((at == 0 || log[at - 1] == '\n') && (at + line.size() == log.size() || log[at + line.size()] == '\n'))
            return true;
    return false;
}

// The window shows what `lumo render` gives for the beat of the frame drawn,
// --from starts there, and every key moves to the beat it should, in the
// picture and the title; the music reaches the sound device as lumo play
// says it does; Escape ends the run with status 0.
TEST_F(LivePlayTest, ShowsTheRenderedBeatAndFollowsTheKeys) {
    const std::string missing = TestMusic::WhyUnavailable();
    ASSERT_TRUE(missing.empty()) << missing;
    ASSERT_TRUE(TestMusic::Make(production / "demo.mp3", 20.0));
    constexpr double kFrom = 8.0;
    LiveProcess& play = StartPlay({"--from", "8"});
    const std::string window = WaitForPlayWindow(play);
    ASSERT_FALSE(window.empty()) << play.Log();
    const size_t heard = events->WaitFor(
        [](const PlayEvent& e) { return e.Is("music") && e.heard && e.samples >= kMusicFramesBeforePause; }, 0, play,
        kEventSeconds);
    ASSERT_NE(heard, PlayEvents::kNone) << events->Text() << play.Log();
    // Where the music is as heard agrees with what was handed to the device.
    const PlayEvent& music = (*events)[heard];
    EXPECT_NEAR(music.position - kFrom / kBeatsPerSecond, static_cast<double>(music.samples) / kSampleRate,
                kPositionSlack)
        << music.line;

    const size_t pause = PressKey(window, "space", "space", play);
    ASSERT_NE(pause, PlayEvents::kNone) << events->Text() << play.Log();
    const double paused = (*events)[pause].beat;
    ASSERT_GE(paused, kFrom) << (*events)[pause].line;
    // Before the movie's end (a loaded machine takes seconds to pass a key on).
    ASSERT_LT(paused, kMovieBeats) << (*events)[pause].line;
    const size_t drawn = FrameAfter(pause, play);
    ASSERT_NE(drawn, PlayEvents::kNone) << events->Text() << play.Log();
    const double beat = (*events)[drawn].beat;
    EXPECT_NEAR(beat, paused, kBeatDigits);
    EXPECT_NEAR(TitleBeat(window, paused, "(paused)"), paused, 0.006) << x->WindowTitle(window);
    const ScreenImage picture = PictureOfBeat(window, beat);
    ASSERT_GT(picture.width, 0);
    EXPECT_TRUE(ShowsBeat(picture, beat)) << "beat shown " << BeatShown(picture) << ", drawn at " << beat;
    const ScreenImage rendered = Rendered(beat);
    ASSERT_EQ(rendered.width, picture.width);
    ASSERT_EQ(rendered.height, picture.height);
    long difference = 0;
    for (size_t i = 0; i < picture.rgb.size(); ++i) difference += std::abs(picture.rgb[i] - rendered.rgb[i]);
    EXPECT_LT(static_cast<double>(difference) / static_cast<double>(picture.rgb.size()), 3.0)
        << "mean difference from lumo render at beat " << beat;
    EXPECT_EQ(Mark(picture), "white");

    struct Step {
        const char* key;   // as xdotool names it
        const char* name;  // as lumo play does
        double change;     // beats; NAN: to the start
    };
    // From the start, so that every step stays inside the movie wherever
    // the pause came.
    const Step steps[] = {{"Home", "home", NAN},
                          {"Right", "right", 1},
                          {"Page_Down", "page down", 8},
                          {"Left", "left", -1},
                          {"Page_Up", "page up", -8}};
    double at = paused;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        const double expected = std::isnan(step.change) ? 0.0 : at + step.change;
        const size_t key = PressKey(window, step.key, step.name, play);
        ASSERT_NE(key, PlayEvents::kNone) << events->Text() << play.Log();
        EXPECT_NEAR((*events)[key].beat, expected, kBeatDigits) << (*events)[key].line;
        const size_t frame = FrameAfter(key, play);
        ASSERT_NE(frame, PlayEvents::kNone) << events->Text() << play.Log();
        const double frameBeat = (*events)[frame].beat;
        EXPECT_NEAR(frameBeat, expected, kBeatDigits) << (*events)[frame].line;
        EXPECT_NEAR(TitleBeat(window, expected), expected, 0.006) << x->WindowTitle(window);
        const ScreenImage shown = PictureOfBeat(window, frameBeat);
        EXPECT_TRUE(ShowsBeat(shown, frameBeat)) << "beat shown " << BeatShown(shown) << ", drawn at " << frameBeat;
        at = expected;
    }

    x->Key(window, "Escape");
    EXPECT_EQ(play.Wait(kStartSeconds), 0) << play.Log();
    // The music went to the sound device, as much of it as lumo play says
    // it handed over: the half-amplitude sine is loud in two of three of
    // its samples (of two channels); the paused rest is silence.
    events->Poll();
    const PlayEvent* last = events->LastBefore("music", events->Size());
    ASSERT_NE(last, nullptr);
    const std::vector<int16_t> samples = TestMusic::ReadSamples(folder / "sound.raw");
    const uint64_t loud = TestMusic::LoudSamples(samples);
    EXPECT_GE(loud, last->samples) << samples.size() << " samples\n" << last->line << "\n" << play.Log();
    EXPECT_LE(loud, (last->samples + kBlockFrames) * kChannels) << samples.size() << " samples\n" << last->line;
}

// --loop keeps the playback inside its beats and comes round; the paused
// picture shows a beat of the loop; L switches the loop off.
TEST_F(LivePlayTest, LoopsBetweenTheGivenBeatsUntilLSwitchesItOff) {
    LiveProcess& play = StartPlay({"--loop", "4-6"});
    const std::string window = WaitForPlayWindow(play);
    ASSERT_FALSE(window.empty()) << play.Log();
    // Every frame lies in the loop until it has shown its second beat and
    // came round (a frame at an earlier beat than the one before it; the
    // first frame, which the driver takes long to draw, may have gone
    // round already).
    double previous = -1.0;
    double highest = 0.0;
    bool cameRound = false;
    const size_t round = events->WaitFor(
        [&](const PlayEvent& e) {
            if (!e.Is("frame")) return false;
            EXPECT_GE(e.beat, 4.0) << e.line;
            EXPECT_LT(e.beat, 6.0) << e.line;
            cameRound = cameRound || e.beat < previous;
            previous = e.beat;
            highest = std::max(highest, e.beat);
            return cameRound && highest > 5.0;
        },
        0, play, kEventSeconds);
    ASSERT_NE(round, PlayEvents::kNone) << "came round: " << cameRound << ", highest beat " << highest << "\n"
                                        << events->Text() << play.Log();

    const size_t pause = PressKey(window, "space", "space", play);
    const size_t drawn = FrameAfter(pause, play);
    ASSERT_NE(drawn, PlayEvents::kNone) << events->Text() << play.Log();
    const double beat = (*events)[drawn].beat;
    EXPECT_GE(beat, 4.0);
    EXPECT_LT(beat, 6.0);
    const ScreenImage picture = PictureOfBeat(window, beat);
    EXPECT_TRUE(ShowsBeat(picture, beat)) << "beat shown " << BeatShown(picture) << ", drawn at " << beat;

    ASSERT_NE(PressKey(window, "l", "l", play), PlayEvents::kNone) << events->Text();
    const size_t resumed = PressKey(window, "space", "space", play);
    const size_t beyond = events->WaitFor([](const PlayEvent& e) { return e.Is("frame") && e.beat > 6.5; }, resumed,
                                          play, kEventSeconds);
    EXPECT_NE(beyond, PlayEvents::kNone) << events->Text() << x->WindowTitle(window);
    x->Key(window, "Escape");
    // The production has no music, an error (no-sound): as every command,
    // play exits 1 when it met one.
    EXPECT_EQ(play.Wait(kStartSeconds), 1) << play.Log();
    // The frame rate on this machine as it is now, from the second frame
    // (the first one's programs are built by the driver): a figure, not a
    // verdict.
    events->Poll();
    const PlayEvent* last = events->LastBefore("frame", events->Size());
    const size_t second = events->WaitForFrame(events->WaitForFrame(0, play, 0) + 1, play, 0);
    if (last != nullptr && second != PlayEvents::kNone && last->time > (*events)[second].time) {
        const double seconds = last->time - (*events)[second].time;
        const long frames = last->number - (*events)[second].number;
        std::printf("lumo play at %dx%d: %ld frames in %.2f s, %.1f frames/s\n", kRenderWidth, kRenderHeight, frames,
                    seconds, static_cast<double>(frames) / seconds);
    }
}

// Edits show while it plays: a document saved through a temporary file and
// a changed library stub are picked up; a broken document or stub keeps the
// last good picture and the process alive, and fixing it is picked up
// again. How long an edit takes to reach the screen is printed, not judged.
TEST_F(LivePlayTest, EditsShowAndBrokenEditsKeepTheLastGoodPicture) {
    LiveProcess& play = StartPlay({});
    const std::string window = WaitForPlayWindow(play);
    ASSERT_FALSE(window.empty()) << play.Log();
    ASSERT_NE(FrameAfter(PressKey(window, "space", "space", play), play), PlayEvents::kNone)
        << events->Text() << play.Log();
    EXPECT_EQ(MarkOnScreen(window, "white"), "white");

    // A reload that is taken, then its first frame, then the mark on screen.
    auto expectTaken = [&](size_t from, const std::string& colour) {
        const size_t taken = WaitForReload(from, "taken", play);
        EXPECT_NE(FrameAfter(taken, play), PlayEvents::kNone) << events->Text() << play.Log();
        EXPECT_EQ(MarkOnScreen(window, colour), colour) << events->Text() << play.Log();
        return taken;
    };
    const size_t beforeEdit = EventsSoFar();
    WriteProduction("0,1,0");
    const auto edited = std::chrono::steady_clock::now();  // renamed over the old one
    const size_t taken = expectTaken(beforeEdit, "green");
    if (taken != PlayEvents::kNone) {
        std::printf("edit to picture: %.0f ms to a screen capture that shows it; lumo play: %.0f ms from the change "
                    "to its first frame\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - edited).count() * 1000.0,
                    (*events)[taken].seconds * 1000.0);
    }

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
        const size_t beforeBreak = EventsSoFar();
        WriteInPlace(c.file, c.text);
        const size_t kept = WaitForReload(beforeBreak, "kept", play);
        ASSERT_NE(kept, PlayEvents::kNone) << events->Text() << play.Log();
        EXPECT_GT((*events)[kept].errors, 0) << (*events)[kept].line;
        EXPECT_TRUE(play.Running()) << play.Log();
        EXPECT_EQ(play.Count("kept the last good production"), keptBefore + 1) << play.Log();
        ASSERT_NE(FrameAfter(kept, play), PlayEvents::kNone) << events->Text() << play.Log();
        EXPECT_EQ(Mark(Picture(window)), c.before);
        const size_t beforeFix = EventsSoFar();
        if (c.fix.empty()) {
            WriteProduction("1,0,0");
        } else {
            WriteInPlace(c.file, c.fix);
        }
        expectTaken(beforeFix, c.after);
    }
    x->Key(window, "Escape");
    // The broken edits were errors: as every command, play exits 1 then.
    EXPECT_EQ(play.Wait(kStartSeconds), 1) << play.Log();
}

// lumo-player in a window: 1280 × 720, titled "mervane demo"; full screen
// covers the screen. Escape ends both with status 0.
// lumo studio shares lumo play's window and loop: an edit sent through
// --control changes the playing graph, and the frame its event names (and
// every one after it, paused) shows it.
TEST_F(LivePlayTest, StudioEditShowsFromTheFrameItsEventNames) {
    const std::filesystem::path control = folder / "control.jsonl";
    std::ofstream(control).close();
    const std::filesystem::path file = folder / "events-studio.jsonl";
    events = std::make_unique<PlayEvents>(file);
    LiveProcess& studio = Start({LUMO_TOOL_PATH, "studio", "--window", "--size",
                                 std::to_string(kRenderWidth) + "x" + std::to_string(kRenderHeight), "--events",
                                 file.string(), "--control", control.string(), "--hide-panels"});
    const std::string window = x->WaitForWindow("lumo studio", kStartSeconds);
    ASSERT_FALSE(window.empty()) << studio.Log();
    ASSERT_NE(events->WaitForFrame(0, studio, kStartSeconds), PlayEvents::kNone) << studio.Log();
    const auto send = [&](const std::string& command) {
        const size_t from = EventsSoFar();
        std::ofstream(control, std::ios::app) << command << "\n";
        const size_t edit = events->WaitFor([](const PlayEvent& e) { return e.Is("edit"); }, from, studio,
                                            kEventSeconds);
        EXPECT_NE(edit, PlayEvents::kNone) << command << "\n" << events->Text() << studio.Log();
        return edit == PlayEvents::kNone ? std::string() : (*events)[edit].line;
    };
    EXPECT_NE(send(R"({"cmd":"pause"})").find("\"applied\":true"), std::string::npos);
    EXPECT_EQ(MarkOnScreen(window, "white"), "white");

    // The mark's fragment stub (node 12 of make-play-production.py) takes red.
    const std::string edit = send(R"({"cmd":"set","node":12,"slot":"colour","value":[1,0,0,1]})");
    ASSERT_NE(edit.find("\"applied\":true"), std::string::npos) << edit;
    const long frame = std::atol(edit.c_str() + edit.find("\"frame\":") + 8);
    ASSERT_NE(events->WaitFor([&](const PlayEvent& e) { return e.Is("frame") && e.number == frame; }, 0, studio,
                              kEventSeconds),
              PlayEvents::kNone)
        << events->Text();
    EXPECT_EQ(MarkOnScreen(window, "red"), "red") << events->Text() << studio.Log();

    send(R"({"cmd":"quit"})");
    // The production has no music, an error (no-sound): as every command,
    // the studio exits 1 when it met one.
    EXPECT_EQ(studio.Wait(kStartSeconds), 1) << studio.Log();
}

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
// with a message; a sound device that fails plays on without sound.
TEST_F(LivePlayTest, ALostDisplayEndsPlaybackAndALostSoundDeviceDoesNot) {
    // /dev/full takes no sample: the disk driver gives the device up.
    LiveProcess& silent = StartPlay({}, "/dev/full");
    const std::string window = WaitForPlayWindow(silent);
    ASSERT_FALSE(window.empty()) << silent.Log();
    const double first = (*events)[events->WaitForFrame(0, silent, kEventSeconds)].beat;
    EXPECT_NE(events->WaitFor([&](const PlayEvent& e) { return e.Is("frame") && e.beat > first + 1.0; }, 0, silent,
                              kEventSeconds),
              PlayEvents::kNone)
        << events->Text() << silent.Log();

    LiveProcess& player = Start({LUMO_PLAYER_PATH, "--window"});
    ASSERT_FALSE(x->WaitForWindow("mervane demo", kStartSeconds).empty()) << player.Log();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(kStartSeconds);
    while (player.Running() && player.Count("Playing live") == 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));

    x->Stop();
    EXPECT_EQ(silent.Wait(kStartSeconds), 3) << silent.Log();
    EXPECT_EQ(silent.Count("the display went away"), 1) << silent.Log();
    EXPECT_EQ(player.Wait(kStartSeconds), 2) << player.Log();
    EXPECT_EQ(player.Count("The display went away while playing; stopping."), 1) << player.Log();
}

// lumo play without a display (SDL's offscreen driver): what it says of
// edits, waited for on its events, never on the clock.
class PlayFindingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = std::filesystem::temp_directory_path() /
                 ("lumo-play-findings-" + std::to_string(getpid()) + "-" + info->name());
        std::filesystem::remove_all(folder);
        production = folder / "production";
        const std::string command =
            "python3 " +
            Quoted(std::filesystem::path(LUMO_SOURCE_DIR) / "tests" / "cli" / "make-play-production.py") + " " +
            Quoted(production);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::filesystem::create_directories(production / "engine");
        std::filesystem::copy(std::filesystem::path(LUMO_SOURCE_DIR) / "engine" / "main",
                              production / "engine" / "main", std::filesystem::copy_options::recursive);
    }
    void TearDown() override {
        play.reset();
        if (!HasFailure()) std::filesystem::remove_all(folder);
    }

    // Starts lumo play offscreen and waits for its first frame.
    bool StartAndWaitForAFrame() {
        const std::filesystem::path file = folder / "events.jsonl";
        events = std::make_unique<PlayEvents>(file);
        const std::map<std::string, std::string> environment = {
            {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"DISPLAY", ""}};
        play = std::make_unique<LiveProcess>(
            std::vector<std::string>{LUMO_TOOL_PATH, "play", "--window", "--size",
                                     std::to_string(kRenderWidth) + "x" + std::to_string(kRenderHeight), "--events",
                                     file.string()},
            environment, production, folder / "log.txt");
        return events->WaitForFrame(0, *play, kStartSeconds) != PlayEvents::kNone;
    }
    // Rewrites a file of the production in place, as an editor saves it.
    void Edit(const std::string& relative, const std::string& text) {
        std::ofstream(production / relative, std::ios::binary) << text;
    }
    std::string Read(const std::string& relative) const {
        return FileBytes(production / relative);
    }
    // The 1-based line of demo.lumo on which `text` first stands; 0: none.
    int LineOf(const std::string& text) const {
        const std::string document = Read("demo.lumo");
        const size_t at = document.find(text);
        if (at == std::string::npos) return 0;
        return 1 + static_cast<int>(std::count(document.begin(), document.begin() + static_cast<long>(at), '\n'));
    }
    // The first reload decided (`result`: "taken" or "kept") from event `from` on.
    size_t WaitForReload(size_t from, const std::string& result) {
        return events->WaitFor([&](const PlayEvent& e) { return e.Is("reload", result); }, from, *play, kEventSeconds);
    }

    std::filesystem::path folder;
    std::filesystem::path production;
    std::unique_ptr<LiveProcess> play;
    std::unique_ptr<PlayEvents> events;
};

// A library stub whose text the document's Stub nodes hold copies of: the
// edit is taken but changes nothing, and lumo play says so at each of those
// nodes, naming it.
TEST_F(PlayFindingsTest, AChangedLibraryStubThatTheDocumentShadowsIsNamedAtItsNode) {
    ASSERT_TRUE(StartAndWaitForAFrame()) << events->Text() << play->Log();
    const std::string stub = "engine/main/general/fullscreen-colour.shader";
    Edit(stub, Read(stub) + "// edited\n");
    const size_t taken = WaitForReload(0, "taken");
    ASSERT_NE(taken, PlayEvents::kNone) << events->Text() << play->Log();
    EXPECT_NE((*events)[taken].what.find("shadowed by the document's own copy"), std::string::npos)
        << (*events)[taken].line;
    // make-play-production.py copies the stub into two Stub nodes.
    const std::string log = play->Log();
    for (const char* node : {"beat colour fragment", "mark fragment"}) {
        SCOPED_TRACE(node);
        const int line = LineOf(std::string("\"name\": \"") + node + "\"");
        ASSERT_GT(line, 0);
        const std::string said = std::string("\"") + node + "\" (Stub): holds its own copy of library stub " +
                                 "\"general/fullscreen-colour\": the change to " + stub +
                                 " does not reach the picture; edit this node's \"source\" instead [shadowed-stub]";
        const size_t at = log.find(said);
        ASSERT_NE(at, std::string::npos) << log;
        // The node's entry is where the finding is, its line and column.
        const size_t start = log.rfind('\n', at) + 1;
        const std::string place = log.substr(start, at - start);
        EXPECT_EQ(place.rfind("demo.lumo:" + std::to_string(line) + ":", 0), 0u) << place;
        EXPECT_NE(place.find(": warning: node "), std::string::npos) << place;
        EXPECT_EQ(log.find(said, at + 1), std::string::npos) << "said once\n" << log;
    }
    // One of them is the example of the manual's page on messages.
    EXPECT_TRUE(HasLine(log, ExampleLine("shadowed-stub"))) << ExampleLine("shadowed-stub") << "\n" << log;
    play->Kill();
}

// What it says of a production without music and of a loading screen
// without a movie is what the manual's page on messages shows.
TEST_F(PlayFindingsTest, WhatItSaysOfTheMusicAndTheLoadingScreenIsTheManualsExample) {
    Edit("loading.lumo", "{\"nodes\": [\n{\"node\": \"Document\", \"id\": 1}\n]}\n");
    ASSERT_TRUE(StartAndWaitForAFrame()) << events->Text() << play->Log();
    play->Kill();
    const std::string log = play->Log();
    for (const char* code : {"no-sound", "black-loading-screen"}) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(HasLine(log, ExampleLine(code))) << ExampleLine(code) << "\n" << log;
    }
}

// A library stub edit that does not compile: the reload is kept (the old
// program draws on) and the compiler's error is placed at the stub's own
// line.
TEST_F(PlayFindingsTest, AStubEditThatDoesNotCompileIsKeptOutAndPlacedAtItsLine) {
    ASSERT_TRUE(StartAndWaitForAFrame()) << events->Text() << play->Log();
    Edit(kBlendStub, kBrokenBlendStub);
    const size_t kept = WaitForReload(0, "kept");
    ASSERT_NE(kept, PlayEvents::kNone) << events->Text() << play->Log();
    EXPECT_GE((*events)[kept].errors, 1) << (*events)[kept].line;
    EXPECT_NE(events->WaitForFrame(kept + 1, *play, kEventSeconds), PlayEvents::kNone) << "plays on\n"
                                                                                       << events->Text() << play->Log();
    // Line 6 of kBrokenBlendStub is the one that names undefinedName.
    const std::string log = play->Log();
    const size_t at = log.find(kBlendStub + ":6: error: ");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string finding = log.substr(at, log.find('\n', at) - at);
    EXPECT_NE(finding.find("undefinedName"), std::string::npos) << finding;
    EXPECT_NE(finding.find("[shader-compile]"), std::string::npos) << finding;
    EXPECT_NE(log.find("kept the last good production"), std::string::npos) << log;
    play->Kill();
}

}  // namespace

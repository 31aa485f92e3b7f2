// The panels of `lumo studio`, used with the mouse and the keyboard in a real
// X server (xdotool): a node searched and selected in the Outline, a
// default dragged in the Inspector, a key dragged in the Curve, the tracks
// clicked and dragged in the Transport, Ctrl+Z; and with the panels hidden
// (Tab) the window shows what `lumo render` renders.
//
// Each edit the mouse makes is an edit event, as one from the control
// channel is; the tests wait on those events and on the frames drawn after
// each step of a drag (so that the studio saw every step), never on the
// clock. The panels open where they always first open in a 1280 × 720
// window; the places clicked follow from that layout (Dear ImGui's default
// style: 13-pixel text, frames 19 pixels high, items 4 pixels apart, 8
// pixels of window padding, a 19-pixel title bar).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/System.h"
#include "tests/support/LivePlayFixture.h"

namespace {

using namespace live_play;

// Nodes of make-play-production.py: the Float Spline of the first colour
// channel (two linear keys a beat, values 0.15 to 0.85 over beats 0 to
// 31.999) and the fragment stub of the corner mark, whose "colour" is a vec4.
constexpr int kCurve = 3;
constexpr int kMark = 12;

// Where the panels open (panels/StudioPanels.cpp), in window pixels.
constexpr int kTitleAndPadding = 27;  // a window's title bar and padding: its first line
constexpr int kLine = 23;             // a line of frames (19) and the space below it (4)
constexpr int kOutlineSearchY = kTitleAndPadding + 9;
constexpr int kOutlineFirstNodeY = kTitleAndPadding + kLine + 17 + 8;  // below the search and a graph's heading
constexpr int kInspectorX = 1280 - 340;
constexpr int kInspectorTableY = kTitleAndPadding + 17 + kLine + 5;  // below the class, the name and a separator
constexpr int kCurveX = 1280 - 340 + 8, kCurveY = 285 + kTitleAndPadding + 2 * kLine;
constexpr int kCurveWidth = 324, kCurveHeight = 570 - 8 - kCurveY;
constexpr int kTracksX = 8, kTracksY = 570 + kTitleAndPadding + kLine;
constexpr int kTracksWidth = 1280 - 16;

std::string Read(const std::filesystem::path& path) { return System::ReadFileQuietly(path.string()).value_or(""); }

// The part of `before` that `after` changed: [begin, end) of `before`.
std::pair<size_t, size_t> Changed(const std::string& before, const std::string& after) {
    size_t begin = 0;
    while (begin < before.size() && begin < after.size() && before[begin] == after[begin]) ++begin;
    size_t tail = 0;
    while (tail < before.size() - begin && tail < after.size() - begin &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    return {begin, before.size() - tail};
}

// The text of member `name`'s value in the entry of node `id`, where its
// line (one node a line) holds it after `after`: [begin, end).
std::pair<size_t, size_t> Member(const std::string& text, int id, const std::string& after, const std::string& name) {
    const size_t line = text.find("\"id\": " + std::to_string(id) + ",");
    const size_t from = line == std::string::npos ? line : text.find(after, line);
    const size_t key = from == std::string::npos ? from : text.find("\"" + name + "\": ", from);
    if (key == std::string::npos || key > text.find('\n', line)) return {std::string::npos, std::string::npos};
    const size_t value = key + name.size() + 4;
    // A value with no brackets of its own inside: up to its closing bracket.
    const char open = text[value], close = open == '{' ? '}' : open == '[' ? ']' : ',';
    return {value, text.find(close, value) + 1};
}

// Number `name` of the command an edit event quotes (its first one when it
// is an array).
double NumberIn(const std::string& line, const std::string& name) {
    const std::string key = "\\\"" + name + "\\\":";
    size_t at = line.find(key);
    if (at == std::string::npos) return NAN;
    at += key.size();
    if (line[at] == '[') ++at;
    return std::atof(line.c_str() + at);
}
// The first frame that shows what an edit event tells of.
long FrameOf(const PlayEvent& edit) {
    const size_t at = edit.line.find("\"frame\":");
    return at == std::string::npos ? -1 : std::atol(edit.line.c_str() + at + 8);
}

class StudioPanelsTest : public LivePlayTest {
protected:
    // Starts the studio on the production, its panels shown, and waits for
    // its window and first frame.
    LiveProcess& StartStudio() {
        control = folder / "control.jsonl";
        std::ofstream(control).close();
        const std::filesystem::path file = folder / "events-studio.jsonl";
        events = std::make_unique<PlayEvents>(file);
        LiveProcess& studio =
            Start({LUMO_TOOL_PATH, "studio", "--window", "--size",
                   std::to_string(kRenderWidth) + "x" + std::to_string(kRenderHeight), "--events", file.string(),
                   "--control", control.string()});
        window = x->WaitForWindow("lumo studio", kStartSeconds);
        EXPECT_FALSE(window.empty()) << studio.Log();
        EXPECT_NE(events->WaitForFrame(0, studio, kStartSeconds), PlayEvents::kNone) << studio.Log();
        original = Read(production / "demo.lumo");
        return studio;
    }

    // The next event that `matches` from what came so far on, after `act`
    // (a copy: the events read later move the list).
    template <typename Matches>
    std::optional<PlayEvent> After(const std::function<void()>& act, Matches matches, LiveProcess& studio) {
        const size_t from = EventsSoFar();
        act();
        const size_t at = events->WaitFor(matches, from, studio, kEventSeconds);
        if (at == PlayEvents::kNone) {
            ADD_FAILURE() << "no such event\n" << events->Text() << studio.Log();
            return std::nullopt;
        }
        return (*events)[at];
    }
    static auto Edit(const std::string& command) {
        return [command](const PlayEvent& e) {
            return e.Is("edit") && e.line.find("\"command\":\"" + command + "\"") != std::string::npos;
        };
    }
    // Waits until the studio drew two more frames: it saw what came before.
    void Settle(LiveProcess& studio) {
        const size_t from = EventsSoFar();
        const size_t first = events->WaitForFrame(from, studio, kEventSeconds);
        ASSERT_NE(first, PlayEvents::kNone);
        ASSERT_NE(events->WaitForFrame(first + 1, studio, kEventSeconds), PlayEvents::kNone);
    }
    void Mouse(const std::string& actions) {
        bool ok = false;
        x->Run("xdotool " + actions, &ok);
        EXPECT_TRUE(ok) << actions;
    }
    void Click(int wx, int wy) { Mouse("mousemove --window " + window + " " + Xy(wx, wy) + " click 1"); }
    // Presses at `from`, moves to `to` in `steps`, the studio seeing each.
    void Drag(int fx, int fy, int tx, int ty, LiveProcess& studio, int steps = 4) {
        Mouse("mousemove --window " + window + " " + Xy(fx, fy) + " mousedown 1");
        Settle(studio);
        for (int i = 1; i <= steps; ++i) {
            Mouse("mousemove --window " + window + " " + Xy(fx + (tx - fx) * i / steps, fy + (ty - fy) * i / steps));
            Settle(studio);
        }
        Mouse("mouseup 1");
    }
    static std::string Xy(int wx, int wy) { return std::to_string(wx) + " " + std::to_string(wy); }
    void Send(const std::string& command) { std::ofstream(control, std::ios::app) << command << "\n"; }
    // Ctrl+Z restores the file as it was opened; Ctrl+Shift+Z makes it
    // `edited` again.
    void UndoRestoresAndRedoRedoes(LiveProcess& studio, const std::string& edited) {
        const std::optional<PlayEvent> undone = After([&] { x->Key(window, "ctrl+z"); }, Edit("undo"), studio);
        ASSERT_TRUE(undone);
        EXPECT_NE(undone->line.find("\"applied\":true"), std::string::npos) << undone->line;
        EXPECT_EQ(Read(production / "demo.lumo"), original);
        const std::optional<PlayEvent> redone =
            After([&] { x->Key(window, "ctrl+shift+z"); }, Edit("redo"), studio);
        ASSERT_TRUE(redone);
        EXPECT_NE(redone->line.find("\"applied\":true"), std::string::npos) << redone->line;
        EXPECT_EQ(Read(production / "demo.lumo"), edited);
    }

    std::filesystem::path control;
    std::string window;
    std::string original;
};

// A search in the Outline finds the mark's stub and a click selects it; a
// drag of its colour's first number in the Inspector sets the default,
// changing only that member's text; Ctrl+Z gives back the file's bytes and
// Ctrl+Shift+Z the edit.
TEST_F(StudioPanelsTest, OutlineSelectsAndAnInspectorDragSetsOnlyThatDefault) {
    LiveProcess& studio = StartStudio();
    ASSERT_FALSE(window.empty());
    Click(100, kOutlineSearchY);
    ASSERT_TRUE(x->Run("xdotool windowfocus --sync " + window + " type --delay 60 " + std::to_string(kMark)).empty());
    Settle(studio);
    const std::optional<PlayEvent> selected = After([&] { Click(60, kOutlineFirstNodeY); },
                                      [](const PlayEvent& e) { return e.Is("select"); }, studio);
    ASSERT_TRUE(selected);
    EXPECT_NE(selected->line.find("\"node\":" + std::to_string(kMark) + ","), std::string::npos) << selected->line;
    Settle(studio);

    // The stub's first slot, "colour" (a row of 23 pixels).
    const int colourY = kInspectorTableY + 11;
    const std::optional<PlayEvent> set =
        After([&] { Drag(kInspectorX + 150, colourY, kInspectorX + 190, colourY, studio); }, Edit("set"), studio);
    ASSERT_TRUE(set);
    EXPECT_NE(set->line.find("\"applied\":true"), std::string::npos) << set->line;
    EXPECT_NE(set->line.find("\\\"slot\\\":\\\"colour\\\""), std::string::npos) << set->line;
    EXPECT_GT(NumberIn(set->line, "value"), 1.0) << set->line;  // dragged right from 1
    const std::string edited = Read(production / "demo.lumo");
    ASSERT_NE(edited, original);
    const auto [begin, end] = Changed(original, edited);
    const auto [memberBegin, memberEnd] = Member(original, kMark, "\"slots\"", "colour");
    ASSERT_NE(memberBegin, std::string::npos);
    EXPECT_GE(begin, memberBegin) << edited.substr(memberBegin, 200);
    EXPECT_LE(end, memberEnd) << edited.substr(memberBegin, 200);
    UndoRestoresAndRedoRedoes(studio, edited);
}

// A key of the curve dragged up moves it in the file, only inside its own
// object; Ctrl+Z moves it back, Ctrl+Shift+Z there again.
TEST_F(StudioPanelsTest, ACurveKeyDraggedMovesOnlyThatKey) {
    LiveProcess& studio = StartStudio();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(After([&] { Send(R"({"cmd":"select","node":3})"); }, [](const PlayEvent& e) { return e.Is("select"); },
                      studio));
    Settle(studio);
    // The view spans the keys' times and values with margins of 5 % and
    // 15 %; key 2 is at beat 1, 0.3833.
    const double start = -0.05 * 31.999, beats = 1.1 * 31.999, low = 0.15 - 0.105, high = 0.85 + 0.105;
    const int kx = kCurveX + static_cast<int>(std::lround((1.0 - start) / beats * kCurveWidth));
    const int ky =
        kCurveY + kCurveHeight - static_cast<int>(std::lround((0.38333 - low) / (high - low) * kCurveHeight));
    const std::optional<PlayEvent> moved = After([&] { Drag(kx, ky, kx, ky - 30, studio); }, Edit("key"), studio);
    ASSERT_TRUE(moved);
    EXPECT_NE(moved->line.find("\"applied\":true"), std::string::npos) << moved->line;
    EXPECT_NE(moved->line.find("\\\"index\\\":2,"), std::string::npos) << moved->line;
    EXPECT_NEAR(NumberIn(moved->line, "time"), 1.0, 0.05) << moved->line;
    EXPECT_GT(NumberIn(moved->line, "value"), 0.45) << moved->line;
    const std::string edited = Read(production / "demo.lumo");
    const auto [begin, end] = Changed(original, edited);
    // The third key object of the curve's "base".
    size_t key = original.find("\"id\": " + std::to_string(kCurve) + ",");
    for (int i = 0; i < 3 && key != std::string::npos; ++i) key = original.find("{\"time\"", key + 1);
    ASSERT_NE(key, std::string::npos);
    EXPECT_GE(begin, key) << edited.substr(key, 200);
    EXPECT_LE(end, original.find('}', key) + 1) << edited.substr(key, 200);
    UndoRestoresAndRedoRedoes(studio, edited);
}

// A click on the tracks seeks to the beat under the pointer; a drag loops
// over the beats it spans.
TEST_F(StudioPanelsTest, TheTracksSeekOnAClickAndLoopOnADrag) {
    LiveProcess& studio = StartStudio();
    ASSERT_FALSE(window.empty());
    const auto xOf = [](double beat) {
        return kTracksX + static_cast<int>(std::lround(beat / kMovieBeats * kTracksWidth));
    };
    const int y = kTracksY + 30;
    // Half a beat is 20 pixels: the beat read back is that near.
    const double slack = 0.1;
    const std::optional<PlayEvent> seek = After([&] { Click(xOf(10), y); }, Edit("seek"), studio);
    ASSERT_TRUE(seek);
    EXPECT_NEAR(NumberIn(seek->line, "beat"), 10.0, slack) << seek->line;
    const std::optional<PlayEvent> loop = After([&] { Drag(xOf(4), y, xOf(8), y, studio); }, Edit("loop"), studio);
    ASSERT_TRUE(loop);
    EXPECT_NE(loop->line.find("\"applied\":true"), std::string::npos) << loop->line;
    EXPECT_NEAR(NumberIn(loop->line, "from"), 4.0, slack) << loop->line;
    EXPECT_NEAR(NumberIn(loop->line, "to"), 8.0, slack) << loop->line;
    // Every frame from the one the event names on lies in the loop.
    const long first = FrameOf(*loop);
    size_t frame = events->WaitFor([&](const PlayEvent& e) { return e.Is("frame") && e.number >= first; }, 0, studio,
                                   kEventSeconds);
    for (int i = 0; i < 5; ++i, frame = events->WaitForFrame(frame + 1, studio, kEventSeconds)) {
        ASSERT_NE(frame, PlayEvents::kNone) << events->Text();
        const double beat = (*events)[frame].beat;
        EXPECT_GE(beat, NumberIn(loop->line, "from") - kBeatDigits) << (*events)[frame].line;
        EXPECT_LT(beat, NumberIn(loop->line, "to") + kBeatDigits) << (*events)[frame].line;
    }
}

// With the panels hidden the window shows what `lumo render` renders for
// the beat of the frame; shown, they cover part of it.
TEST_F(StudioPanelsTest, HiddenPanelsLeaveThePictureOfLumoRender) {
    LiveProcess& studio = StartStudio();
    ASSERT_FALSE(window.empty());
    const std::optional<PlayEvent> paused = After([&] { Send(R"({"cmd":"pause"})"); }, Edit("pause"), studio);
    ASSERT_TRUE(paused);
    const std::optional<PlayEvent> seek = After([&] { Send(R"({"cmd":"seek","beat":5.5})"); }, Edit("seek"), studio);
    ASSERT_TRUE(seek);
    const auto difference = [&](const ScreenImage& picture, const ScreenImage& rendered) {
        long sum = 0;
        for (size_t i = 0; i < picture.rgb.size(); ++i) sum += std::abs(picture.rgb[i] - rendered.rgb[i]);
        return static_cast<double>(sum) / static_cast<double>(picture.rgb.size());
    };
    const long first = FrameOf(*seek);
    ASSERT_NE(events->WaitFor([&](const PlayEvent& e) { return e.Is("frame") && e.number >= first; }, 0, studio,
                              kEventSeconds),
              PlayEvents::kNone);
    const ScreenImage rendered = Rendered(5.5);
    ASSERT_GT(rendered.width, 0);
    const ScreenImage covered = Picture(window);
    ASSERT_EQ(covered.width, rendered.width);
    EXPECT_GT(difference(covered, rendered), 3.0) << "the panels are not drawn";

    const std::optional<PlayEvent> hidden =
        After([&] { x->Key(window, "Tab"); }, [](const PlayEvent& e) { return e.Is("panels"); }, studio);
    ASSERT_TRUE(hidden);
    EXPECT_NE(hidden->line.find("\"shown\":false"), std::string::npos) << hidden->line;
    Settle(studio);
    const ScreenImage picture = PictureThat(window, [&](const ScreenImage& p) {
        return p.width == rendered.width && difference(p, rendered) < 3.0;
    });
    ASSERT_EQ(picture.width, rendered.width);
    EXPECT_LT(difference(picture, rendered), 3.0) << "mean difference from lumo render at beat 5.5";
    EXPECT_EQ(Mark(picture), "white");
}

}  // namespace

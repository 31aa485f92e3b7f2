// Transport: play / pause, the beat and the loop, and the movie's tracks
// with their clips as named bars. Click seeks (and selects the clip under
// the pointer), a drag loops between where it began and ended, the wheel
// zooms around the pointer.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "graph/Document.h"
#include "panels/PanelContext.h"
#include "startup/LiveSession.h"
#include "startup/ProductionSession.h"
#include "timeline/MovieNode.h"

namespace {

// The band at the top of the canvas that holds the beat marks; track rows start below it.
constexpr float kRulerHeight = 16.0f;
// A release more than 4 pixels from where the press began makes a loop; anything closer is a click
// that seeks.
constexpr float kDragPixels = 4.0f;
// Keeps the view at least one beat long, so the pixels-per-beat division never uses a zero.
constexpr double kFewestBeats = 1.0;

// A colour of its own for each clip, from its id.
ImU32 ClipColour(int id) {
    // Neighbouring ids land far apart in hue: id 1 gives 0.618, id 2 gives 0.236 and id 3 gives
    // 0.854, while id 0 gives hue 0.
    const float hue = std::fmod(static_cast<float>(id) * 0.61803398875f, 1.0f);
    float r = 0, g = 0, b = 0;
    ImGui::ColorConvertHSVtoRGB(hue, 0.45f, 0.75f, r, g, b);
    return ImGui::GetColorU32(ImVec4(r, g, b, 0.9f));
}

// The spacing of the ruler's marks: a power of two of beats at least
// `minimum` pixels apart.
double RulerStep(double pixelsPerBeat, double minimum) {
    // Doubles from one beat until marks are far enough apart, then halves while half a step still
    // is. At 10 px per beat and a 48 px minimum, 1 → 2 → 4 → 8 (80 px). At 200 px per beat, 1 →
    // 0.5 → 0.25 (50 px) and stops, since 0.125 would give 25 px.
    double step = 1.0;
    while (step * pixelsPerBeat < minimum && step < 1e6) step *= 2.0;
    while (step / 2.0 * pixelsPerBeat >= minimum && step > 1.0 / 64.0) step /= 2.0;
    return step;
}

}  // namespace

void DrawTransport(StudioPanels::Context& c) {
    // A collapsed window still needs its End.
    if (!ImGui::Begin("Transport", nullptr, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
        ImGui::End();
        return;
    }
    LiveSession& live = c.live;
    const double length = std::max(live.Length(), kFewestBeats);
    const double beat = live.Beat();
    // The "###play" id stays the same whichever label shows; a paused player asks to play, a
    // playing one asks to pause.
    if (ImGui::Button(live.Paused() ? "Play###play" : "Pause###play")) c.Play(live.Paused());
    ImGui::SameLine();
    ImGui::Text("beat %8.2f of %.0f", beat, length);
    ImGui::SameLine();
    if (live.Looping()) {
        ImGui::Text("  loop %.2f to %.2f", live.LoopStart(), live.LoopEnd());
        ImGui::SameLine();
        if (ImGui::SmallButton("no loop")) c.Loop(0, 0);
    } else {
        ImGui::TextDisabled("  drag over the tracks to loop");
    }
    ImGui::SameLine();
    ImGui::TextDisabled("   Tab hides the panels, Ctrl+Z undoes, Ctrl+Shift+Z redoes");

    // The tracks that hold clips, top to bottom.
    const MovieNode* movie = nullptr;
    // Without a document, or with a movie link that is not a MovieNode, no track rows are drawn.
    if (const auto& document = c.session.Demo())
        movie = dynamic_cast<const MovieNode*>(document->movie.GetNode().get());
    int tracks[ClipNode::kTrackCount] = {};
    int trackCount = 0;
    // Only tracks with clips get a row, and tracks[] maps each row to its track number.
    if (movie != nullptr)
        for (int t = 0; t < ClipNode::kTrackCount; ++t)
            if (!movie->GetTrack(t).empty()) tracks[trackCount++] = t;

    auto& view = c.timeline;
    // An unset view, or one longer than the production (after it shrank), shows the whole length.
    if (view.beats <= 0 || view.beats > length) {
        view.start = 0;
        view.beats = length;
    }
    // Keeps the view's end within the production.
    view.start = std::clamp(view.start, 0.0, length - view.beats);

    const Canvas canvas = BeginCanvas("tracks", ImVec2(50, kRulerHeight + 10));
    const ImVec2 origin = canvas.origin, size = canvas.size, end = canvas.end;
    const bool hovered = canvas.hovered;
    // A canvas 800 px wide showing 32 beats gives 25 px per beat, so beat 8 from a start of 0 is
    // drawn at origin.x + 200.
    const double perBeat = size.x / view.beats;
    const auto xOf = [&](double b) { return origin.x + static_cast<float>((b - view.start) * perBeat); };
    // A press beyond the last beat gives the last beat, and one before the first gives 0.
    const auto beatAt = [&](float x) { return std::clamp(view.start + (x - origin.x) / perBeat, 0.0, length); };
    const ImGuiIO& io = ImGui::GetIO();

    // Zoom around the pointer.
    if (hovered && io.MouseWheel != 0.0f) {
        const double at = beatAt(io.MousePos.x);
        const double beats = std::clamp(view.beats * std::pow(0.8, io.MouseWheel), kFewestBeats, length);
        // Keeps the beat under the pointer at the same x. With a view of 0 to 32 and the pointer
        // at 16, one notch in gives 25.6 beats starting at 16 - 16 × 0.8 = 3.2, and 16 stays in
        // the middle.
        view.start = std::clamp(at - (at - view.start) * beats / view.beats, 0.0, length - beats);
        view.beats = beats;
    }

    ImDrawList* draw = ImGui::GetWindowDrawList();
    // Clips every mark, bar and label to the canvas; PopClipRect below must match.
    draw->PushClipRect(origin, end, true);
    draw->AddRectFilled(origin, end, IM_COL32(20, 20, 24, 230));
    const double step = RulerStep(perBeat, 48.0);
    // The first mark is the multiple of `step` at or before the view's start, so marks stay on
    // whole steps while panning.
    for (double b = std::floor(view.start / step) * step; b <= view.start + view.beats; b += step) {
        const float x = xOf(b);
        draw->AddLine(ImVec2(x, origin.y), ImVec2(x, end.y), IM_COL32(255, 255, 255, 28));
        char label[32];
        std::snprintf(label, sizeof label, "%g", b);
        draw->AddText(ImVec2(x + 2, origin.y), IM_COL32(200, 200, 200, 200), label);
    }
    // Rows share the height below the ruler, kept between 8 and 22 px. A 100 px canvas with 3
    // tracks gives (100 - 16) / 3 = 28, clamped to 22.
    const float rowHeight =
        trackCount > 0 ? std::clamp((size.y - kRulerHeight) / static_cast<float>(trackCount), 8.0f, 22.0f) : 0.0f;
    int clipUnder = 0;
    for (int row = 0; row < trackCount; ++row) {
        const float y0 = origin.y + kRulerHeight + row * rowHeight;
        for (const auto& clip : movie->GetTrack(tracks[row])) {
            const double from = clip->StartTime(), to = from + clip->Length();
            // Clips wholly outside the view are neither drawn nor hit-tested.
            if (to < view.start || from > view.start + view.beats) continue;
            const int id = c.IdOf(clip.get());
            // A bar is cut at the canvas edges so a clip that starts before the view still fills
            // from its left side.
            const ImVec2 a(std::max(xOf(from), origin.x), y0 + 1), b(std::min(xOf(to), end.x), y0 + rowHeight - 1);
            draw->AddRectFilled(a, b, ClipColour(id), 2.0f);
            if (id != 0 && id == c.Selected()) draw->AddRect(a, b, IM_COL32(255, 255, 255, 255), 2.0f, 0, 2.0f);
            // A label needs more than 12 px. A clip without a name borrows its scene's name.
            if (b.x - a.x > 12.0f) {
                std::string name = clip->GetName();
                if (name.empty() && clip->scene.GetNode()) name = clip->scene.GetNode()->GetName();
                draw->PushClipRect(a, b, true);
                draw->AddText(ImVec2(a.x + 3, a.y), IM_COL32(10, 10, 10, 255), name.c_str());
                draw->PopClipRect();
            }
            // Where clips overlap, the one drawn last, which lies on top, is the one under the
            // pointer.
            if (hovered && io.MousePos.x >= a.x && io.MousePos.x < b.x && io.MousePos.y >= a.y &&
                io.MousePos.y < b.y)
                clipUnder = id;
        }
    }
    // The loop, the drag that will be one, and the playhead.
    if (live.Looping())
        draw->AddRectFilled(ImVec2(xOf(live.LoopStart()), origin.y), ImVec2(xOf(live.LoopEnd()), end.y),
                            IM_COL32(90, 160, 255, 40));
    // Refers to the canvas's invisible button, since draw-list calls add no item. dragFrom holds
    // the beat where the press began, and -1 when no press is under way.
    if (ImGui::IsItemActivated()) view.dragFrom = beatAt(io.MousePos.x);
    // Measured from the press beat's current x, so a zoom during the drag changes that distance
    // too.
    const bool dragged = view.dragFrom >= 0 && std::fabs(io.MousePos.x - xOf(view.dragFrom)) > kDragPixels;
    if (ImGui::IsItemActive() && dragged)
        draw->AddRectFilled(ImVec2(xOf(std::min(view.dragFrom, beatAt(io.MousePos.x))), origin.y),
                            ImVec2(xOf(std::max(view.dragFrom, beatAt(io.MousePos.x))), end.y),
                            IM_COL32(90, 160, 255, 70));
    const float playhead = xOf(beat);
    draw->AddLine(ImVec2(playhead, origin.y), ImVec2(playhead, end.y), IM_COL32(255, 80, 60, 255), 2.0f);
    draw->PopClipRect();

    // On release, a drag loops from the lower beat to the higher, and a click seeks to the press
    // beat and selects the clip under it when it is not already selected.
    if (ImGui::IsItemDeactivated() && view.dragFrom >= 0) {
        const double to = beatAt(io.MousePos.x);
        if (dragged) {
            c.Loop(std::min(view.dragFrom, to), std::max(view.dragFrom, to));
        } else {
            c.Seek(view.dragFrom);
            if (clipUnder != 0 && clipUnder != c.Selected()) c.Select(clipUnder);
        }
        view.dragFrom = -1;
    }
    // ById can come back null for an id no longer indexed, so the tooltip is skipped then.
    if (hovered && clipUnder != 0) {
        const PanelNode* clip = c.ById(clipUnder);
        if (clip != nullptr)
            ImGui::SetTooltip("clip %d \"%s\"", clipUnder, clip->node->GetName().c_str());
    }
    ImGui::End();
}

// Curve: the selected Float Spline, each of its five components drawn by
// evaluating it, and the node's own output, over a grid of beats, with the
// spline's time now as the playhead. Keys of the component chosen are
// dragged (time and value), added with a double-click, deleted with Del,
// and their flags toggled below.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <typeinfo>

#include "nodes/animation/FloatSplineNode.h"
#include "panels/PanelContext.h"

namespace {

// Half the side of a key's marker in pixels; the pointer grabs a key only within kGrabPixels of
// its centre.
constexpr float kKeyRadius = 4.5f;
constexpr float kGrabPixels = 7.0f;
// Each curve is drawn as 241 points spread evenly over the visible span of beats.
constexpr int kCurveSamples = 240;
// Indexed by component, for the radio buttons, the curves and the keys alike.
const ImU32 kComponentColours[FloatSplineNode::kComponentCount] = {
    IM_COL32(255, 196, 64, 255), IM_COL32(120, 220, 120, 255), IM_COL32(100, 170, 255, 255),
    IM_COL32(240, 110, 200, 255), IM_COL32(180, 140, 255, 255)};
// Short, to fit one line: the beat spike's frequency and intensity, the quantizer.
const char* const kComponentLabels[FloatSplineNode::kComponentCount] = {"base", "noise", "freq", "spike", "quant"};

// An exact type match: a class derived from FloatSplineNode is not taken for one.
bool IsSpline(const Node& node) { return typeid(node) == typeid(FloatSplineNode); }

// Rounded as an author would type it: to a thousandth.
double Rounded(double value) { return std::round(value * 1000.0) / 1000.0; }

// The times and values the keys span, with a margin.
void Fit(FloatSplineNode& spline, StudioPanels::Context::CurveView& view) {
    // Rounded example: 1.23456 becomes 1234.56, rounds to 1235 and returns 1.235.
    double first = 0, last = 0;
    float low = 0, high = 0;
    bool any = false;
    for (const auto& component : spline.components)
        for (const SplineKey& key : component.keys) {
            // The first key seeds all four bounds, so the min and max calls then only widen them.
            if (!any) first = last = key.time, low = high = key.value;
            first = std::min<double>(first, key.time);
            last = std::max<double>(last, key.time);
            low = std::min(low, key.value);
            high = std::max(high, key.value);
            any = true;
        }
    // A span under one beat becomes four beats from the first key, and a flat value range becomes
    // one unit; with no keys at all, the view covers beats 0 to 4 and values 0 to 1.
    if (last - first < 1.0) last = first + 4.0;
    if (high - low < 0.001f) high = low + 1.0f;
    // Example: keys spanning beats 0 to 4 and values 0 to 1 give a start of -0.2, 4.4 beats, a low
    // of -0.15 and a high of 1.15.
    const double timeMargin = (last - first) * 0.05;
    const float valueMargin = (high - low) * 0.15f;
    view.start = first - timeMargin;
    view.beats = last - first + 2 * timeMargin;
    view.low = low - valueMargin;
    view.high = high + valueMargin;
}

}  // namespace

void DrawCurve(StudioPanels::Context& c) {
    // Begin returns false for a collapsed window, and End must still be called.
    if (!ImGui::Begin("Curve", nullptr, ImGuiWindowFlags_NoScrollWithMouse)) {
        ImGui::End();
        return;
    }
    const int id = c.Selected();
    const PanelNode* selected = c.ById(id);
    if (selected == nullptr || !IsSpline(*selected->node)) {
        ImGui::TextDisabled("Select a Float Spline to edit its keys.");
        ImGui::End();
        return;
    }
    auto& spline = static_cast<FloatSplineNode&>(*selected->node);
    auto& view = c.curve;
    // Fitting only when another node is chosen keeps the user's zoom and pan from frame to frame;
    // the chosen and dragged key indices belonged to the old node, so they are cleared.
    if (view.fittedNode != id) {
        Fit(spline, view);
        view.fittedNode = id;
        view.key = view.dragging = -1;
    }
    for (int k = 0; k < FloatSplineNode::kComponentCount; ++k) {
        if (k > 0) ImGui::SameLine();
        ImGui::PushStyleColor(ImGuiCol_CheckMark, kComponentColours[k]);
        if (ImGui::RadioButton(kComponentLabels[k], view.component == k)) {
            view.component = k;
            // Key indices belong to one component, so switching clears them.
            view.key = view.dragging = -1;
        }
        ImGui::PopStyleColor();
    }
    const int component = view.component;
    auto& keys = spline.components[component].keys;
    const int count = static_cast<int>(keys.size());
    // Keys may have been deleted since the last frame, and an index past the end is dropped.
    if (view.key >= count) view.key = -1;

    // The chosen key's flags and place, on one line whether a key is chosen
    // or not, so that the curve below never moves.
    const SplineKey* chosen = view.key >= 0 ? &keys[static_cast<size_t>(view.key)] : nullptr;
    // With no chosen key, the three boxes show unchecked and are disabled.
    bool autotangent = chosen && chosen->autotangent, breakpoint = chosen && chosen->breakpoint,
         linear = chosen && chosen->linear;
    ImGui::BeginDisabled(chosen == nullptr);
    // Checkbox changes only the local copy; the key itself changes through c.SetKeyFlag, by the
    // flag's name.
    if (ImGui::Checkbox("auto", &autotangent)) c.SetKeyFlag(id, component, view.key, "autotangent", autotangent);
    ImGui::SameLine();
    if (ImGui::Checkbox("break", &breakpoint)) c.SetKeyFlag(id, component, view.key, "breakpoint", breakpoint);
    ImGui::SameLine();
    if (ImGui::Checkbox("linear", &linear)) c.SetKeyFlag(id, component, view.key, "linear", linear);
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::SmallButton("fit")) Fit(spline, view);
    ImGui::SameLine();
    if (chosen != nullptr)
        ImGui::Text("key %d: %.3f, %.4g", view.key, chosen->time, chosen->value);
    else
        ImGui::TextDisabled("%d keys", count);
    // The tooltip belongs to the last item, the key or count text.
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Drag a key; double-click adds one, Del deletes the chosen one; "
                          "the wheel zooms (Ctrl: the values), the middle button pans.");

    const Canvas canvas =
        BeginCanvas("curve", ImVec2(60, 60), ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonMiddle);
    const ImVec2 origin = canvas.origin, size = canvas.size, end = canvas.end;
    const bool hovered = canvas.hovered;
    const ImGuiIO& io = ImGui::GetIO();
    // Pixels per beat and per value unit; for example, 600 pixels over 4.4 beats is about 136
    // pixels a beat.
    const double perBeat = size.x / view.beats;
    const float perValue = size.y / (view.high - view.low);
    const auto xOf = [&](double t) { return origin.x + static_cast<float>((t - view.start) * perBeat); };
    // Screen y grows downward, so higher values are drawn nearer the top; timeAt and valueAt
    // invert xOf and yOf.
    const auto yOf = [&](float v) { return origin.y + size.y - (v - view.low) * perValue; };
    const auto timeAt = [&](float x) { return view.start + (x - origin.x) / perBeat; };
    const auto valueAt = [&](float y) { return view.low + (origin.y + size.y - y) / perValue; };

    // The wheel zooms time around the pointer; with Ctrl, the values.
    if (hovered && io.MouseWheel != 0.0f) {
        // One notch up gives a factor of 0.8, narrowing the span by a fifth, and one down gives
        // 1.25. Example: view 0 to 4 with the pointer at beat 2, one notch up: start 0.4, 3.2
        // beats, and beat 2 stays under the pointer.
        const double factor = std::pow(0.8, io.MouseWheel);
        if (io.KeyCtrl) {
            const float at = valueAt(io.MousePos.y);
            view.low = at - (at - view.low) * static_cast<float>(factor);
            view.high = at + (view.high - at) * static_cast<float>(factor);
        } else {
            const double at = timeAt(io.MousePos.x);
            view.start = at - (at - view.start) * factor;
            view.beats *= factor;
        }
    }
    // Dragging right lowers start, and dragging down raises both value bounds, so the curves
    // follow the pointer.
    if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Middle)) {
        view.start -= io.MouseDelta.x / perBeat;
        view.low += io.MouseDelta.y / perValue;
        view.high += io.MouseDelta.y / perValue;
    }

    // The key under the pointer.
    int under = -1;
    // Starting at kGrabPixels keeps keys farther away out of reach; among the keys within reach,
    // the nearest wins.
    float nearest = kGrabPixels;
    for (int k = 0; k < count; ++k) {
        const SplineKey& key = keys[static_cast<size_t>(k)];
        const float d = std::hypot(xOf(key.time) - io.MousePos.x, yOf(key.value) - io.MousePos.y);
        if (d < nearest) nearest = d, under = k;
    }
    // A left press chooses the key under the pointer, or clears the choice on empty space, where
    // under is -1; the drag copy starts at the key's own time and value, so a click without motion
    // changes nothing.
    if (ImGui::IsItemActivated() && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        view.key = view.dragging = under;
        if (under >= 0) {
            view.dragTime = keys[static_cast<size_t>(under)].time;
            view.dragValue = keys[static_cast<size_t>(under)].value;
        }
    }
    // After 2 pixels of motion, the pending place follows the pointer, rounded to thousandths.
    if (view.dragging >= 0 && ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 2.0f)) {
        view.dragTime = Rounded(timeAt(io.MousePos.x));
        view.dragValue = Rounded(valueAt(io.MousePos.y));
    }
    if (view.dragging >= 0 && !ImGui::IsItemActive()) {
        const SplineKey& key = keys[static_cast<size_t>(view.dragging)];
        // The comparison is made in float, the key's own type, so a drag back to where the key
        // started sends no change.
        if (static_cast<float>(view.dragTime) != key.time || static_cast<float>(view.dragValue) != key.value) {
            c.Key(id, component, view.dragging, view.dragTime, view.dragValue);
            view.key = -1;  // its index may change
        }
        view.dragging = -1;
    }
    // A double-click on empty space sends index -1 to c.Key with the rounded time and value.
    if (hovered && under < 0 && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
        c.Key(id, component, -1, Rounded(timeAt(io.MousePos.x)), Rounded(valueAt(io.MousePos.y)));
    // Del is ignored while a text field takes typing, and false keeps a held key from repeating.
    if (view.key >= 0 && !io.WantTextInput && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Delete), false)) {
        c.DeleteKey(id, component, view.key);
        view.key = -1;
    }

    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PushClipRect(origin, end, true);
    draw->AddRectFilled(origin, end, IM_COL32(18, 18, 22, 235));
    // A grid of beats (a power of two apart) and of values.
    double step = 1.0 / 16.0;
    while (step * perBeat < 40.0) step *= 2.0;
    // The beat step starts at 1/16 and doubles until lines are at least 40 pixels apart: at 136
    // pixels a beat it goes 1/16, 1/8, 1/4, then stops at 1/2. The first line is the one at or
    // before the view's start.
    for (double t = std::floor(view.start / step) * step; t <= view.start + view.beats; t += step) {
        draw->AddLine(ImVec2(xOf(t), origin.y), ImVec2(xOf(t), end.y), IM_COL32(255, 255, 255, 25));
        char label[32];
        std::snprintf(label, sizeof label, "%g", t);
        draw->AddText(ImVec2(xOf(t) + 2, end.y - 14), IM_COL32(180, 180, 180, 160), label);
    }
    // Four to ten lines of values, a step of 1, 2 or 5 times a power of ten.
    const double range = view.high - view.low;
    // Example: a range of 1.3 has a decade of 1; 1.3/1 and 1.3/0.5 give fewer than four lines, and
    // 1.3/0.2 gives 6.5, so the step is 0.2.
    const double decade = std::pow(10.0, std::floor(std::log10(range)));
    double valueStep = decade / 10.0;
    for (double times : {1.0, 0.5, 0.2})
        if (range / (decade * times) >= 4.0) {
            valueStep = decade * times;
            break;
        }
    for (double v = std::floor(view.low / valueStep) * valueStep; v <= view.high; v += valueStep) {
        const float y = yOf(static_cast<float>(v));
        // The line at zero is drawn brighter than the rest.
        draw->AddLine(ImVec2(origin.x, y), ImVec2(end.x, y),
                      v == 0 ? IM_COL32(255, 255, 255, 60) : IM_COL32(255, 255, 255, 18));
        char label[32];
        std::snprintf(label, sizeof label, "%g", v);
        draw->AddText(ImVec2(origin.x + 2, y - 14), IM_COL32(180, 180, 180, 160), label);
    }
    // The curves, drawn by the spline's own evaluation.
    ImVec2 points[kCurveSamples + 1];
    // The loop runs one past the last component to draw the node's own output through
    // spline.Evaluate; a component without keys is skipped, but the output is always drawn.
    for (int k = 0; k <= FloatSplineNode::kComponentCount; ++k) {
        const bool output = k == FloatSplineNode::kComponentCount;
        if (!output && spline.components[k].keys.empty()) continue;
        for (int i = 0; i <= kCurveSamples; ++i) {
            const double t = view.start + view.beats * i / kCurveSamples;
            const float v = output ? spline.Evaluate(static_cast<float>(t))
                                   : spline.components[k].Evaluate(static_cast<float>(t));
            // A non-finite sample is drawn at 0, so the polyline keeps finite points.
            points[i] = ImVec2(xOf(t), yOf(std::isfinite(v) ? v : 0.0f));
        }
        const ImU32 colour = output ? IM_COL32(255, 255, 255, 110) : kComponentColours[k];
        // The chosen component's curve is twice as thick.
        draw->AddPolyline(points, kCurveSamples + 1, colour, ImDrawFlags_None, k == component ? 2.0f : 1.0f);
    }
    // The chosen component's keys.
    for (int k = 0; k < count; ++k) {
        const SplineKey& key = keys[static_cast<size_t>(k)];
        const bool dragged = k == view.dragging;
        // A dragged key is drawn at its pending place until the release sends it.
        const ImVec2 at(xOf(dragged ? view.dragTime : key.time),
                        yOf(dragged ? static_cast<float>(view.dragValue) : key.value));
        // The chosen key is filled white, linear keys are squares and the rest circles, and the
        // key in reach of the pointer gets a ring.
        const ImU32 fill = k == view.key ? IM_COL32(255, 255, 255, 255) : kComponentColours[component];
        if (key.linear)
            draw->AddRectFilled(ImVec2(at.x - kKeyRadius, at.y - kKeyRadius),
                                ImVec2(at.x + kKeyRadius, at.y + kKeyRadius), fill);
        else
            draw->AddCircleFilled(at, kKeyRadius, fill);
        if (k == under) draw->AddCircle(at, kKeyRadius + 2.0f, IM_COL32(255, 255, 255, 200));
    }
    // The spline's time now.
    const float playhead = xOf(spline.time.Get());
    draw->AddLine(ImVec2(playhead, origin.y), ImVec2(playhead, end.y), IM_COL32(255, 80, 60, 255), 1.5f);
    draw->PopClipRect();
    ImGui::End();
}

// Inspector: the selected node's id, class and name, then each of its
// slots: what is connected to it (click: go there) and its value now, at
// the beat shown. Defaults and a value node's own value are edited in
// place: numbers dragged, vec3 and vec4 with a colour picker beside, flag
// slots as a checkbox. An edit is asked for once the field is let go.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <typeinfo>

#include "graph/ValueNode.h"
#include "panels/PanelContext.h"

namespace {

// The float slots that hold a flag (set at 0.5 or more).
bool IsFlagSlot(const std::string& name) {
    static const char* const kFlags[] = {"After postprocess",   "Beat spike enabled",   "Clear color buffer",
                                         "Clear depth buffer",  "Copy to secondary buffer", "DOF enabled",
                                         "Disable Z prepass",   "Noise enabled",        "Target square buffer"};
    for (const char* flag : kFlags)
        if (name == flag) return true;
    return false;
}

// The edit under way: shown instead of the node's value while it lasts,
// asked for when no field is held any more.
struct Pending {
    std::string key;  // which field: a slot's name, "#value" or "#name"
    int node = 0;
    int count = 0;  // numbers; 0: a string
    float numbers[4] = {};
    std::string text;
    bool flag = false;
    bool open = false;
};
Pending pending;  // one at a time: one field is held at a time

template <ValueType N>
void Floats(const ValueOf<N>& value, float* out) {
    if constexpr (N == kFloat) out[0] = value;
    if constexpr (N == kVec2) out[0] = value.x, out[1] = value.y;
    if constexpr (N == kVec3) out[0] = value.x, out[1] = value.y, out[2] = value.z;
    if constexpr (N == kVec4) out[0] = value.x, out[1] = value.y, out[2] = value.z, out[3] = value.w;
}

// Numbers in place; true when they were changed this frame.
bool NumberField(const std::string& key, int node, int count, const float* now, float speed, bool flag) {
    const bool mine = pending.key == key && pending.node == node;
    float shown[4] = {};
    std::copy(mine ? pending.numbers : now, (mine ? pending.numbers : now) + count, shown);
    bool changed = false;
    ImGui::PushID(key.c_str());
    if (flag) {
        bool set = shown[0] >= 0.5f;
        if (ImGui::Checkbox("##flag", &set)) {
            changed = true;
            shown[0] = set ? 1.0f : 0.0f;
        }
    } else {
        const float width = count >= 3 ? ImGui::GetContentRegionAvail().x - ImGui::GetFrameHeight() - 4.0f : -1.0f;
        ImGui::SetNextItemWidth(width);
        switch (count) {
        case 1: changed = ImGui::DragFloat("##n", shown, speed, 0, 0, "%.4g"); break;
        case 2: changed = ImGui::DragFloat2("##n", shown, speed, 0, 0, "%.4g"); break;
        case 3: changed = ImGui::DragFloat3("##n", shown, speed, 0, 0, "%.3g"); break;
        default: changed = ImGui::DragFloat4("##n", shown, speed, 0, 0, "%.3g"); break;
        }
        if (count >= 3) {
            ImGui::SameLine(0, 4.0f);
            const ImGuiColorEditFlags flags = ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel |
                                              ImGuiColorEditFlags_Float | ImGuiColorEditFlags_HDR;
            if (count == 3 ? ImGui::ColorEdit3("##c", shown, flags) : ImGui::ColorEdit4("##c", shown, flags))
                changed = true;
        }
    }
    ImGui::PopID();
    if (changed) {
        pending.key = key;
        pending.node = node;
        pending.count = count;
        pending.flag = flag;
        std::copy(shown, shown + count, pending.numbers);
        pending.open = true;
    }
    return changed;
}

// The shortest decimal that reads back as the float `value` (a dragged
// 1.2f is written 1.2, not 1.2000000476837158).
double Tidy(float value) {
    char text[32];
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) break;
    }
    return std::strtod(text, nullptr);
}

DocumentValue ValueOfPending() {
    if (pending.count == 0) return DocumentValue::String(pending.text);
    if (pending.flag) return DocumentValue::Bool(pending.numbers[0] >= 0.5f);
    if (pending.count == 1) return DocumentValue::Number(Tidy(pending.numbers[0]));
    double numbers[4];
    for (int i = 0; i < pending.count; ++i) numbers[i] = Tidy(pending.numbers[i]);
    return DocumentValue::Vector(numbers, pending.count);
}

// A link to a node of the production: click selects it.
void NodeLink(StudioPanels::Context& c, const NodePtr& held) {
    if (!held) {
        ImGui::TextDisabled("nothing");
        return;
    }
    const int id = c.IdOf(held.get());
    if (id == 0) {
        // The engine's own (a built-in texture), in no document.
        ImGui::TextDisabled("%s", held->GetName().empty() ? "built in" : held->GetName().c_str());
        return;
    }
    char label[160];
    std::snprintf(label, sizeof label, "#%d %s (%s)", id, held->GetName().c_str(),
                  StudioPanels::Context::ClassOf(*held).c_str());
    if (ImGui::SmallButton(label)) c.Select(id);
}

template <ValueType N>
bool ValueSlotRow(StudioPanels::Context& c, int id, const std::string& name, Slot& slot) {
    if (!slot.HasValueType(N)) return false;
    auto& typed = static_cast<ValueSlot<N>&>(slot);
    if constexpr (N == kString) {
        if (!typed.IsDefault()) {
            NodeLink(c, typed.GetHeldNode());
            return true;
        }
        const std::string& value = typed.DefaultValue();
        const size_t line = value.find('\n');
        if (line != std::string::npos || value.size() > 200) {
            ImGui::TextDisabled("%zu characters (Text shows them)", value.size());
            return true;
        }
        const bool mine = pending.key == name && pending.node == id;
        char buffer[256];
        std::snprintf(buffer, sizeof buffer, "%s", mine ? pending.text.c_str() : value.c_str());
        ImGui::SetNextItemWidth(-1);
        ImGui::PushID(name.c_str());
        if (ImGui::InputText("##s", buffer, sizeof buffer)) {
            pending.key = name;
            pending.node = id;
            pending.count = 0;
            pending.text = buffer;
            pending.open = true;
        }
        ImGui::PopID();
        return true;
    } else {
        float now[4] = {};
        Floats<N>(typed.Get(), now);
        if (!typed.IsDefault()) {
            NodeLink(c, typed.GetHeldNode());
            if constexpr (N == kFloat) ImGui::Text("now %.4g", now[0]);
            if constexpr (N == kVec2) ImGui::Text("now %.4g %.4g", now[0], now[1]);
            if constexpr (N == kVec3) ImGui::Text("now %.4g %.4g %.4g", now[0], now[1], now[2]);
            if constexpr (N == kVec4) ImGui::Text("now %.3g %.3g %.3g %.3g", now[0], now[1], now[2], now[3]);
            return true;
        }
        const float range = typed.rangeMax - typed.rangeMin;
        NumberField(name, id, FloatCount(N), now, range > 0 ? range / 200.0f : 0.01f,
                    N == kFloat && IsFlagSlot(name));
        return true;
    }
}

template <ValueType N>
bool OwnValue(StudioPanels::Context& c, int id, Node& node) {
    const Node& exact = node;
    if (typeid(exact) != typeid(StaticValueNode<N>)) return false;
    float now[4] = {};
    Floats<N>(static_cast<StaticValueNode<N>&>(node).Value(), now);
    ImGui::TextUnformatted("value");
    ImGui::SameLine(120);
    NumberField("#value", id, FloatCount(N), now, 0.01f, false);
    (void)c;
    return true;
}

// What a node that gives a value (a spline, arithmetic) gives now.
void Output(Node& node) {
    const ValueType type = node.GetValueType();
    if (type != kFloat && type != kVec2 && type != kVec3 && type != kVec4) return;
    const void* value = node.GetValue();
    if (value == nullptr) return;
    float now[4] = {};
    if (type == kFloat) Floats<kFloat>(*static_cast<const ValueOf<kFloat>*>(value), now);
    if (type == kVec2) Floats<kVec2>(*static_cast<const ValueOf<kVec2>*>(value), now);
    if (type == kVec3) Floats<kVec3>(*static_cast<const ValueOf<kVec3>*>(value), now);
    if (type == kVec4) Floats<kVec4>(*static_cast<const ValueOf<kVec4>*>(value), now);
    ImGui::TextUnformatted("gives now");
    ImGui::SameLine(120);
    switch (FloatCount(type)) {
    case 1: ImGui::Text("%.4g", now[0]); break;
    case 2: ImGui::Text("%.4g  %.4g", now[0], now[1]); break;
    case 3: ImGui::Text("%.4g  %.4g  %.4g", now[0], now[1], now[2]); break;
    default: ImGui::Text("%.3g  %.3g  %.3g  %.3g", now[0], now[1], now[2], now[3]); break;
    }
}

}  // namespace

void DrawInspector(StudioPanels::Context& c) {
    if (!ImGui::Begin("Inspector")) {
        ImGui::End();
        return;
    }
    const int id = c.Selected();
    const PanelNode* selected = c.ById(id);
    if (selected == nullptr) {
        ImGui::TextDisabled("Select a node in the Outline, the Graph or the tracks.");
        ImGui::End();
        return;
    }
    Node& node = *selected->node;
    ImGui::Text("#%d  %s", id, StudioPanels::Context::ClassOf(node).c_str());
    // The name as it is, unless it is being typed.
    if (c.inspector.node != id || (!pending.open && !ImGui::IsAnyItemActive()))
        std::snprintf(c.inspector.name, sizeof c.inspector.name, "%s", node.GetName().c_str());
    c.inspector.node = id;
    ImGui::TextUnformatted("name");
    ImGui::SameLine(120);
    ImGui::SetNextItemWidth(-1);
    if (ImGui::InputText("##name", c.inspector.name, sizeof c.inspector.name)) {
        pending.key = "#name";
        pending.node = id;
        pending.count = 0;
        pending.text = c.inspector.name;
        pending.open = true;
    }
    if (!(OwnValue<kFloat>(c, id, node) || OwnValue<kVec2>(c, id, node) || OwnValue<kVec3>(c, id, node) ||
          OwnValue<kVec4>(c, id, node)))
        Output(node);
    ImGui::Separator();
    if (ImGui::BeginTable("slots", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn("slot", ImGuiTableColumnFlags_WidthFixed, 120.0f);
        ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
        for (const auto& named : node.GetNamedSlots()) {
            const std::string& name = *named.first;
            Slot& slot = *named.second;
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::TextUnformatted(name.c_str());
            ImGui::TableSetColumnIndex(1);
            ImGui::PushID(name.c_str());
            if (!(ValueSlotRow<kFloat>(c, id, name, slot) || ValueSlotRow<kVec2>(c, id, name, slot) ||
                  ValueSlotRow<kVec3>(c, id, name, slot) || ValueSlotRow<kVec4>(c, id, name, slot) ||
                  ValueSlotRow<kString>(c, id, name, slot))) {
                if (slot.IsMulti()) {
                    // A graph's thousands of nodes are the Outline's to list.
                    constexpr size_t kShown = 24;
                    const auto& held = slot.GetNodes();
                    if (held.empty()) ImGui::TextDisabled("nothing");
                    for (size_t i = 0; i < held.size() && i < kShown; ++i) {
                        ImGui::PushID(static_cast<int>(i));
                        NodeLink(c, held[i]);
                        ImGui::PopID();
                    }
                    if (held.size() > kShown) ImGui::TextDisabled("and %zu more", held.size() - kShown);
                } else {
                    NodeLink(c, slot.GetHeldNode());
                }
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    // An edit is asked for once its field is let go (a drag, a typed
    // number, the colour picker's gesture, a name typed).
    if (pending.open && !ImGui::IsAnyItemActive()) {
        pending.open = false;
        if (c.ById(pending.node) != nullptr) {
            if (pending.key == "#name") {
                if (pending.text != c.ById(pending.node)->node->GetName()) c.Rename(pending.node, pending.text);
            } else if (pending.key == "#value") {
                c.SetValue(pending.node, ValueOfPending());
            } else {
                c.SetDefault(pending.node, pending.key, ValueOfPending());
            }
        }
        pending.key.clear();
    }
    ImGui::End();
}

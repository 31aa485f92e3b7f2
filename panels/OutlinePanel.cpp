// Outline: the graphs and their nodes (id, name, class), filtered by a
// search of their ids, names and classes; only the rows in sight are laid
// out, so a production of ten thousand nodes scrolls as one of ten.
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <string>

#include "panels/PanelContext.h"

namespace {

// Rows that stand for a graph's heading hold kGraphRow - its index.
constexpr size_t kGraphRow = SIZE_MAX;

std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return text;
}

void Filter(StudioPanels::Context& c) {
    auto& outline = c.outline;
    if (outline.generation == c.generation && outline.filtered == outline.search) return;
    outline.generation = c.generation;
    outline.filtered = outline.search;
    outline.rows.clear();
    const std::string wanted = Lowered(outline.filtered);
    const auto matches = [&](const PanelNode& node) {
        if (wanted.empty()) return true;
        return std::to_string(node.id) == wanted || Lowered(node.node->GetName()).find(wanted) != std::string::npos ||
               Lowered(StudioPanels::Context::ClassOf(*node.node)).find(wanted) != std::string::npos;
    };
    // Graph by graph, then the nodes of none.
    const int graphs = static_cast<int>(c.graphNames.size());
    std::vector<std::vector<size_t>> byGraph(static_cast<size_t>(graphs) + 1);
    for (size_t i = 0; i < c.nodes.size(); ++i) {
        if (!matches(c.nodes[i])) continue;
        const int graph = c.nodes[i].graph;
        byGraph[graph < 0 ? static_cast<size_t>(graphs) : static_cast<size_t>(graph)].push_back(i);
    }
    for (int g = 0; g <= graphs; ++g) {
        const auto& members = byGraph[static_cast<size_t>(g)];
        if (members.empty()) continue;
        outline.rows.push_back(kGraphRow - static_cast<size_t>(g));
        outline.rows.insert(outline.rows.end(), members.begin(), members.end());
    }
}

}  // namespace

void DrawOutline(StudioPanels::Context& c) {
    if (!ImGui::Begin("Outline")) {
        ImGui::End();
        return;
    }
    ImGui::SetNextItemWidth(-1);
    ImGui::InputTextWithHint("##search", "search ids, names, classes", c.outline.search, sizeof c.outline.search);
    Filter(c);
    const int graphs = static_cast<int>(c.graphNames.size());
    const int selected = c.Selected();
    // Id, name and class in columns of a table that scrolls; a name too
    // long for its column is cut there.
    const ImGuiTableFlags flags = ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp;
    if (!ImGui::BeginTable("rows", 3, flags)) {
        ImGui::End();
        return;
    }
    ImGui::TableSetupColumn("id", ImGuiTableColumnFlags_WidthFixed, 44.0f);
    ImGui::TableSetupColumn("name", ImGuiTableColumnFlags_WidthStretch, 1.3f);
    ImGui::TableSetupColumn("class", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    const float rowHeight = ImGui::GetTextLineHeight() + 2 * ImGui::GetStyle().CellPadding.y;
    // A node selected elsewhere (the graph, the tracks, a finding) comes
    // into sight.
    if (selected != c.outline.shownSelection) {
        c.outline.shownSelection = selected;
        const auto found = c.indexOfId.find(selected);
        if (found != c.indexOfId.end()) {
            const auto row = std::find(c.outline.rows.begin(), c.outline.rows.end(), found->second);
            if (row != c.outline.rows.end()) {
                const float y = static_cast<float>(row - c.outline.rows.begin()) * rowHeight;
                if (y < ImGui::GetScrollY() || y > ImGui::GetScrollY() + ImGui::GetWindowHeight() - 2 * rowHeight)
                    ImGui::SetScrollY(y - ImGui::GetWindowHeight() / 2);
            }
        }
    }
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(c.outline.rows.size()), rowHeight);
    while (clipper.Step()) {
        for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
            const size_t row = c.outline.rows[static_cast<size_t>(r)];
            ImGui::TableNextRow(ImGuiTableRowFlags_None, rowHeight);
            ImGui::TableSetColumnIndex(0);
            if (row > kGraphRow - static_cast<size_t>(graphs) - 1) {
                const size_t g = kGraphRow - row;
                ImGui::TableSetColumnIndex(1);
                ImGui::TextDisabled("%s", g < c.graphNames.size() ? c.graphNames[g].c_str() : "outside the graphs");
                continue;
            }
            const PanelNode& node = c.nodes[row];
            ImGui::PushID(node.id);
            char label[16];
            std::snprintf(label, sizeof label, "%d", node.id);
            if (ImGui::Selectable(label, node.id == selected, ImGuiSelectableFlags_SpanAllColumns) &&
                node.id != selected)
                c.Select(node.id);
            ImGui::TableSetColumnIndex(1);
            ImGui::TextUnformatted(node.node->GetName().c_str());
            ImGui::TableSetColumnIndex(2);
            ImGui::TextDisabled("%s", StudioPanels::Context::ClassOf(*node.node).c_str());
            ImGui::PopID();
        }
    }
    ImGui::EndTable();
    ImGui::End();
}

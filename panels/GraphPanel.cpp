// Graph: one graph's nodes at their positions, each connection a line from
// the node it reads to the node that reads it. A node without a position
// (at 0, 0) is shown in a column by how many nodes lead up to it, until it
// is moved. The middle button pans, the wheel zooms around the pointer, F
// frames every node; a click selects a node and a drag moves it. Only what
// is in sight is drawn.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "graph/Document.h"
#include "graph/ValueNode.h"
#include "panels/PanelContext.h"

namespace {

constexpr float kBoxWidth = 130.0f;
constexpr float kBoxHeight = 34.0f;
constexpr float kMoveThreshold = 3.0f;
constexpr float kColumnStep = 180.0f;
constexpr float kRowStep = 46.0f;
constexpr int kRows = 5;

// Columns by the longest chain of nodes leading up to each node, in its
// graph; rows in the document's order.
void PlaceUnplaced(StudioPanels::Context& c) {
    const size_t n = c.nodes.size();
    std::vector<int> depth(n, 0), waiting(n, 0);
    std::vector<std::vector<size_t>> readers(n);
    for (const auto& [from, to] : c.graph.edges) {
        readers[from].push_back(to);
        ++waiting[to];
    }
    std::vector<size_t> ready;
    for (size_t i = 0; i < n; ++i)
        if (waiting[i] == 0) ready.push_back(i);
    while (!ready.empty()) {
        const size_t i = ready.back();
        ready.pop_back();
        for (size_t reader : readers[i]) {
            depth[reader] = std::max(depth[reader], depth[i] + 1);
            if (--waiting[reader] == 0) ready.push_back(reader);
        }
    }
    // A column of more than kRows nodes wraps into columns beside it, so
    // that a graph is laid out wide, as the panel is.
    const size_t graphs = c.graphNames.size() + 1;
    const auto graphOf = [&](size_t i) {
        return c.nodes[i].graph < 0 ? graphs - 1 : static_cast<size_t>(c.nodes[i].graph);
    };
    std::vector<std::vector<int>> counts(graphs);
    for (size_t i = 0; i < n; ++i) {
        auto& count = counts[graphOf(i)];
        const size_t column = static_cast<size_t>(depth[i]);
        if (count.size() <= column) count.resize(column + 1, 0);
        ++count[column];
    }
    std::vector<std::vector<int>> firstColumn(graphs), used(graphs);
    for (size_t g = 0; g < graphs; ++g) {
        int x = 0;
        for (int count : counts[g]) {
            firstColumn[g].push_back(x);
            x += (count + kRows - 1) / kRows;
        }
        used[g].assign(counts[g].size(), 0);
    }
    c.graph.placed.assign(n, ImVec2(0, 0));
    for (size_t i = 0; i < n; ++i) {
        const size_t g = graphOf(i), column = static_cast<size_t>(depth[i]);
        const int at = used[g][column]++;
        c.graph.placed[i] = ImVec2(static_cast<float>(firstColumn[g][column] + at / kRows) * kColumnStep,
                                 static_cast<float>(at % kRows) * kRowStep);
    }
}

void Connect(StudioPanels::Context& c, const NodePtr& from, size_t to) {
    if (!from) return;
    const auto found = c.indexOf.find(from.get());
    if (found != c.indexOf.end()) c.graph.edges.emplace_back(found->second, to);
}

void MakeEdges(StudioPanels::Context& c) {
    if (c.graph.edgesOf == c.generation) return;
    c.graph.edgesOf = c.generation;
    c.graph.edges.clear();
    for (size_t i = 0; i < c.nodes.size(); ++i) {
        // What a graph or the document holds is not what it reads.
        const Node* reader = c.nodes[i].node;
        if (dynamic_cast<const ::Graph*>(reader) != nullptr || dynamic_cast<const Document*>(reader) != nullptr)
            continue;
        for (const auto& named : c.nodes[i].node->GetNamedSlots()) {
            const Slot& slot = *named.second;
            if (slot.IsDefault()) continue;  // a value of its own, not a node of the document
            if (slot.IsMulti()) {
                for (const NodePtr& held : slot.GetNodes()) Connect(c, held, i);
            } else {
                Connect(c, slot.GetHeldNode(), i);
            }
        }
    }
    PlaceUnplaced(c);
}

ImVec2 PositionOf(const StudioPanels::Context& c, const PanelNode& node) {
    if (c.graph.dragging == node.id) return ImVec2(c.graph.dragX, c.graph.dragY);
    const NodePosition at = node.node->GetPosition();
    if (at.x == 0 && at.y == 0) {
        const size_t index = static_cast<size_t>(&node - c.nodes.data());
        if (index < c.graph.placed.size()) return c.graph.placed[index];
    }
    return ImVec2(at.x, at.y);
}

// The view shows every node of the graph.
void Frame(StudioPanels::Context& c, ImVec2 size) {
    float left = FLT_MAX, top = FLT_MAX, right = -FLT_MAX, bottom = -FLT_MAX;
    for (const PanelNode& node : c.nodes) {
        if (node.graph != c.graph.graph) continue;
        const ImVec2 at = PositionOf(c, node);
        left = std::min(left, at.x);
        top = std::min(top, at.y);
        right = std::max(right, at.x + kBoxWidth);
        bottom = std::max(bottom, at.y + kBoxHeight);
    }
    if (left > right) left = top = 0, right = kBoxWidth, bottom = kBoxHeight;
    const float margin = 20.0f;
    c.graph.zoom = std::clamp(std::min((size.x - 2 * margin) / (right - left), (size.y - 2 * margin) / (bottom - top)),
                              0.02f, 2.0f);
    c.graph.panX = -left + (size.x / c.graph.zoom - (right - left)) / 2;
    c.graph.panY = -top + (size.y / c.graph.zoom - (bottom - top)) / 2;
}

}  // namespace

void DrawGraph(StudioPanels::Context& c) {
    if (!ImGui::Begin("Graph", nullptr, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
        ImGui::End();
        return;
    }
    MakeEdges(c);
    auto& view = c.graph;
    const int graphs = static_cast<int>(c.graphNames.size());
    const PanelNode* selected = c.ById(c.Selected());
    bool reframe = view.generation != c.generation;
    // The graph of the node selected elsewhere comes into view.
    if (selected != nullptr && selected->graph >= 0 && selected->graph != view.graph && view.dragging == 0) {
        view.graph = selected->graph;
        reframe = true;
    }
    view.generation = c.generation;
    ImGui::SetNextItemWidth(200);
    const char* shown = view.graph < graphs ? c.graphNames[static_cast<size_t>(view.graph)].c_str() : "";
    if (ImGui::BeginCombo("##graph", shown)) {
        for (int g = 0; g < graphs; ++g)
            if (ImGui::Selectable(c.graphNames[static_cast<size_t>(g)].c_str(), g == view.graph)) {
                view.graph = g;
                reframe = true;
            }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    ImGui::TextDisabled("middle-drag pans, wheel zooms, F frames all, drag moves a node");

    const Canvas canvas =
        BeginCanvas("graph", ImVec2(60, 60), ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonMiddle);
    const ImVec2 origin = canvas.origin, size = canvas.size, end = canvas.end;
    const bool hovered = canvas.hovered;
    const ImGuiIO& io = ImGui::GetIO();
    if (reframe) Frame(c, size);
    // Dear ImGui 1.86 names no key F: the letter comes as a character typed.
    if (hovered && !io.WantTextInput)
        for (ImWchar typed : io.InputQueueCharacters)
            if (typed == 'f' || typed == 'F') Frame(c, size);
    const auto screen = [&](ImVec2 at) {
        return ImVec2(origin.x + (at.x + view.panX) * view.zoom, origin.y + (at.y + view.panY) * view.zoom);
    };
    if (hovered && io.MouseWheel != 0.0f) {
        const float zoom = std::clamp(view.zoom * std::pow(1.2f, io.MouseWheel), 0.02f, 4.0f);
        // The point under the pointer stays there.
        const float wx = (io.MousePos.x - origin.x) / view.zoom - view.panX;
        const float wy = (io.MousePos.y - origin.y) / view.zoom - view.panY;
        view.zoom = zoom;
        view.panX = (io.MousePos.x - origin.x) / zoom - wx;
        view.panY = (io.MousePos.y - origin.y) / zoom - wy;
    }
    if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Middle)) {
        view.panX += io.MouseDelta.x / view.zoom;
        view.panY += io.MouseDelta.y / view.zoom;
    }

    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PushClipRect(origin, end, true);
    draw->AddRectFilled(origin, end, IM_COL32(16, 18, 22, 235));
    const float boxW = kBoxWidth * view.zoom, boxH = kBoxHeight * view.zoom;
    // The connections whose line crosses the view.
    for (const auto& [from, to] : view.edges) {
        const PanelNode& a = c.nodes[from];
        const PanelNode& b = c.nodes[to];
        if (a.graph != view.graph || b.graph != view.graph) continue;
        const ImVec2 p = screen(PositionOf(c, a)), q = screen(PositionOf(c, b));
        const ImVec2 start(p.x + boxW, p.y + boxH / 2), stop(q.x, q.y + boxH / 2);
        if (std::max(start.x, stop.x) < origin.x || std::min(start.x, stop.x) > end.x ||
            std::max(start.y, stop.y) < origin.y || std::min(start.y, stop.y) > end.y)
            continue;
        const bool lit = a.id == c.Selected() || b.id == c.Selected();
        draw->AddLine(start, stop, lit ? IM_COL32(255, 220, 120, 220) : IM_COL32(160, 170, 190, 90), lit ? 2.0f : 1.0f);
    }
    // The nodes in view; the one under the pointer is the last drawn there.
    int under = 0;
    ImVec2 underAt;
    const bool labels = view.zoom > 0.35f;
    for (const PanelNode& node : c.nodes) {
        if (node.graph != view.graph) continue;
        const ImVec2 at = screen(PositionOf(c, node));
        if (at.x > end.x || at.y > end.y || at.x + boxW < origin.x || at.y + boxH < origin.y) continue;
        const bool chosen = node.id == c.Selected();
        const ImVec2 corner(at.x + boxW, at.y + boxH);
        draw->AddRectFilled(at, corner, chosen ? IM_COL32(70, 90, 130, 255) : IM_COL32(44, 48, 58, 255), 3.0f);
        draw->AddRect(at, corner, chosen ? IM_COL32(255, 220, 120, 255) : IM_COL32(100, 110, 130, 255), 3.0f);
        if (labels) {
            draw->PushClipRect(at, ImVec2(at.x + boxW, at.y + boxH), true);
            char line[96];
            std::snprintf(line, sizeof line, "#%d %s", node.id, node.node->GetName().c_str());
            draw->AddText(ImVec2(at.x + 4, at.y + 2), IM_COL32(235, 235, 235, 255), line);
            if (view.zoom > 0.7f)
                draw->AddText(ImVec2(at.x + 4, at.y + 2 + ImGui::GetTextLineHeight()), IM_COL32(160, 160, 170, 255),
                              StudioPanels::Context::ClassOf(*node.node).c_str());
            draw->PopClipRect();
        }
        if (hovered && io.MousePos.x >= at.x && io.MousePos.x < at.x + boxW && io.MousePos.y >= at.y &&
            io.MousePos.y < at.y + boxH) {
            under = node.id;
            underAt = PositionOf(c, node);
        }
    }
    draw->PopClipRect();

    // A click selects; a drag moves, asked for when it ends.
    if (ImGui::IsItemActivated() && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && under != 0) {
        view.dragging = under;
        view.dragX = view.dragFromX = underAt.x;
        view.dragY = view.dragFromY = underAt.y;
        if (under != c.Selected()) c.Select(under);
    }
    if (view.dragging != 0) {
        const PanelNode* dragged = c.ById(view.dragging);
        if (dragged == nullptr) {
            view.dragging = 0;
        } else if (ImGui::IsItemActive()) {
            const ImVec2 delta = ImGui::GetMouseDragDelta(ImGuiMouseButton_Left, 0.0f);
            view.dragX = view.dragFromX + delta.x / view.zoom;
            view.dragY = view.dragFromY + delta.y / view.zoom;
        } else {
            if (std::fabs(view.dragX - view.dragFromX) * view.zoom > kMoveThreshold ||
                std::fabs(view.dragY - view.dragFromY) * view.zoom > kMoveThreshold)
                c.Move(view.dragging, std::floor(view.dragX), std::floor(view.dragY));
            view.dragging = 0;
        }
    }
    ImGui::End();
}

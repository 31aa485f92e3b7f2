// Findings, Profile and Text, as tabs of one panel: what was found while
// the studio runs (click: select its node), this frame's time in each clip,
// stage and pass, and the selected stub's or pass's text with the findings
// at their lines.
#include <imgui.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "panels/PanelContext.h"
#include "shaders/Pass.h"
#include "shaders/ShaderBuilder.h"
#include "shaders/StubNode.h"

namespace {

// "?" covers a severity outside the three named.
const char* SeverityName(Severity severity) {
    switch (severity) {
    case Severity::kError: return "error";
    case Severity::kWarning: return "warning";
    case Severity::kNote: return "note";
    }
    return "?";
}

ImVec4 SeverityColour(Severity severity) {
    switch (severity) {
    case Severity::kError: return ImVec4(1.0f, 0.45f, 0.4f, 1.0f);
    case Severity::kWarning: return ImVec4(1.0f, 0.8f, 0.35f, 1.0f);
    case Severity::kNote: return ImVec4(0.7f, 0.8f, 1.0f, 1.0f);
    }
    return ImVec4(1, 1, 1, 1);
}

void DrawFindings(StudioPanels::Context& c) {
    if (c.findings.empty()) {
        ImGui::TextDisabled("Nothing found since the studio started.");
        return;
    }
    // The clipper submits only the visible rows, counted from the newest finding.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(c.findings.size()));
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            // The latest first.
            const Diagnostic& finding = c.findings[c.findings.size() - 1 - static_cast<size_t>(i)];
            // Rows may share a label, such as "error", so the row number keeps their IDs apart.
            ImGui::PushID(i);
            ImGui::PushStyleColor(ImGuiCol_Text, SeverityColour(finding.severity));
            char label[96];
            if (finding.hasNode)
                std::snprintf(label, sizeof label, "%s #%d", SeverityName(finding.severity), finding.node.id);
            else
                std::snprintf(label, sizeof label, "%s", SeverityName(finding.severity));
            // A row shows as selected when its node is the selected one; a click selects that node
            // only if it still exists.
            if (ImGui::Selectable(label, finding.hasNode && finding.node.id == c.Selected()) && finding.hasNode &&
                c.ById(finding.node.id) != nullptr)
                c.Select(finding.node.id);
            ImGui::PopStyleColor();
            // The message column starts 90 pixels in.
            ImGui::SameLine(90);
            // The code, a character array, follows the message after two spaces, and only when it
            // is not empty.
            ImGui::TextWrapped("%s%s%s", finding.message.c_str(), finding.code[0] ? "  " : "", finding.code);
            ImGui::PopID();
        }
    }
}

void DrawProfile(StudioPanels::Context& c) {
    // panelMicroseconds is divided by 1000 to give milliseconds.
    ImGui::Text("panels: %.2f ms", c.panelMicroseconds / 1000.0);
    if (c.lastFrame.empty()) {
        ImGui::TextDisabled("No frame measured yet.");
        return;
    }
    if (ImGui::BeginTable("profile", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn("span", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("ms", ImGuiTableColumnFlags_WidthFixed, 56.0f);
        ImGui::TableSetupColumn("draws", ImGuiTableColumnFlags_WidthFixed, 44.0f);
        ImGui::TableHeadersRow();
        for (const FrameProfiler::Event& event : c.lastFrame) {
            // Only CPU-clock events are listed.
            if (event.clock != FrameProfiler::Clock::Cpu) continue;
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            // Indent(0) would use the style's default spacing, so a tiny amount is added to keep
            // depth 0 flush; Unindent must take the same amount.
            ImGui::Indent(static_cast<float>(event.depth) * 10.0f + 0.001f);
            ImGui::TextUnformatted(event.name.c_str());
            ImGui::Unindent(static_cast<float>(event.depth) * 10.0f + 0.001f);
            ImGui::TableSetColumnIndex(1);
            // The duration is divided by 1000 for the ms column.
            ImGui::Text("%.2f", event.duration / 1000.0);
            ImGui::TableSetColumnIndex(2);
            ImGui::Text("%llu", static_cast<unsigned long long>(event.draws));
        }
        ImGui::EndTable();
    }
}

// Numbered lines of `text`; the lines with a finding of node `id` marked,
// its message beside them.
void NumberedText(const StudioPanels::Context& c, int id, std::string_view text, bool stubLines) {
    // Splitting "a\nb\n" gives "a", "b" and an empty last line, and empty text gives one empty
    // line, so the line count is always the count of newlines plus one.
    std::vector<std::string_view> lines;
    for (size_t start = 0; start <= text.size();) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(lines.size()));
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const Diagnostic* found = nullptr;
            // Only a stub's text is matched with findings; the scan covers every finding of node
            // `id` for each visible line, the last match wins, and stubLine counts from 1.
            if (stubLines)
                for (const Diagnostic& finding : c.findings)
                    if (finding.hasNode && finding.node.id == id && finding.stubLine == i + 1) found = &finding;
            const std::string_view line = lines[static_cast<size_t>(i)];
            if (found != nullptr) ImGui::PushStyleColor(ImGuiCol_Text, SeverityColour(found->severity));
            // %.*s with the length is needed because a string_view's data is not null-terminated.
            ImGui::Text("%4d  %.*s", i + 1, static_cast<int>(line.size()), line.data());
            if (found != nullptr) {
                ImGui::PopStyleColor();
                ImGui::SameLine();
                ImGui::TextColored(SeverityColour(found->severity), "  <- %s", found->message.c_str());
            }
        }
    }
}

void DrawText(StudioPanels::Context& c) {
    const int id = c.Selected();
    const PanelNode* selected = c.ById(id);
    if (selected == nullptr) {
        ImGui::TextDisabled("Select a Stub or a Pass to read its text.");
        return;
    }
    const Node& node = *selected->node;
    // An exact type match, whereas any class derived from Pass passes the dynamic_cast below.
    if (typeid(node) == typeid(StubNode)) {
        ImGui::BeginChild("stub", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
        NumberedText(c, id, static_cast<const StubNode&>(node).GetText(), true);
        ImGui::EndChild();
        return;
    }
    if (const auto* pass = dynamic_cast<const Pass*>(&node)) {
        // The pass's state and build messages come before its source, and without a source they
        // are all that shows.
        ImGui::Text("%s", PassStateName(pass->GetState()));
        for (const BuildMessage& message : pass->GetBuildMessages()) ImGui::TextWrapped("%s", message.text.c_str());
        const auto& source = pass->GetSource();
        if (!source) return;
        if (ImGui::BeginTabBar("pass text")) {
            if (ImGui::BeginTabItem("vertex")) {
                ImGui::BeginChild("vertex", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
                // A pass's findings are not placed at its lines, so its text shows plain.
                NumberedText(c, id, source->vertexSource, false);
                ImGui::EndChild();
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("fragment")) {
                ImGui::BeginChild("fragment", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
                NumberedText(c, id, source->fragmentSource, false);
                ImGui::EndChild();
                ImGui::EndTabItem();
            }
            ImGui::EndTabBar();
        }
        return;
    }
    ImGui::TextDisabled("#%d is no Stub or Pass: it has no text.", id);
}

}  // namespace

void DrawDetails(StudioPanels::Context& c) {
    // End is still required when Begin returns false.
    if (!ImGui::Begin("Details")) {
        ImGui::End();
        return;
    }
    if (ImGui::BeginTabBar("details")) {
        char findings[48];
        // The "###findings" part fixes the tab's ID while the count in its label changes, so the
        // tab stays open as findings arrive.
        std::snprintf(findings, sizeof findings, "Findings (%zu)###findings", c.findings.size());
        if (ImGui::BeginTabItem(findings)) {
            DrawFindings(c);
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Profile")) {
            DrawProfile(c);
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Text")) {
            DrawText(c);
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    ImGui::End();
}

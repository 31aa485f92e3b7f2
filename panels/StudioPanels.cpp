/*
 * Builds the studio's Dear ImGui panels and turns every edit they make into a JSON command line
 * instead of a direct change. Context indexes the production's nodes by pointer and by id, and
 * rebuilds that index only when the document or its list of places changes. Its request methods
 * (Select, Seek, Key, Undo and the rest) only append lines to `asked`. Each frame, BeginFrame
 * opens a profiler span and EndFrame closes it, then calls Layout to index, read the shortcuts and
 * place and draw each panel. EndFrame then hands the collected lines to StudioSession::Perform.
 * The constructor owns the ImGui context, the profiler sink and the findings listener, and the
 * destructor takes them back down.
 */
#include "panels/StudioPanels.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/JsonWriter.h"
#include "graph/Document.h"
#include "graph/NodeRegistry.h"
#include "loader/EnumMapper.h"
#include "panels/PanelContext.h"
#include "platform/PanelInput.h"
#include "render/PanelRenderer.h"
#include "startup/SessionEvents.h"
#include "startup/LiveSession.h"
#include "startup/ProductionSession.h"
#include "studio/StudioSession.h"

namespace {

// The profiler span that BeginFrame opens and EndFrame closes around the drawing of the picture,
// so the Profile shows the picture's own time.
const std::string kFrameSpan = "frame";

// Where each panel starts, in a window of `width` × `height`: the picture
// stays in sight between them.
constexpr float kSideWidth = 270.0f;
constexpr float kInspectorWidth = 340.0f;
constexpr float kTransportHeight = 150.0f;
constexpr float kGraphHeight = 190.0f;

// A window too small for them (a headless run's) still gets panels of a
// usable size, overlapping.
void Place(float x, float y, float w, float h) {
    // FirstUseEver places a panel only the first time it appears, so the user's later moves and
    // resizes hold for the run. A 300-pixel-wide window puts the inspector at x = 300 - 340 = -40,
    // which is clamped to 0.
    ImGui::SetNextWindowPos(ImVec2(std::max(x, 0.0f), std::max(y, 0.0f)), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(std::max(w, 160.0f), std::max(h, 120.0f)), ImGuiCond_FirstUseEver);
}

// A command line as the control channel takes it.
class Command {
public:
    // Writes "cmd" first; each chained setter then appends one key in call order, and Line closes
    // the object, so Line must come last and only once.
    explicit Command(const char* name) { json.BeginObject().Key("cmd").String(name); }
    Command& Int(const char* key, int64_t value) {
        json.Key(key).Int(value);
        return *this;
    }
    Command& Number(const char* key, double value) {
        json.Key(key).Number(value);
        return *this;
    }
    Command& Text(const char* key, const std::string& value) {
        json.Key(key).String(value);
        return *this;
    }
    Command& Null(const char* key) {
        json.Key(key).Null();
        return *this;
    }
    // The JSON form follows the kind: a number or a flag as a single value, a vector as an array
    // of its first `count` numbers.
    Command& Value(const DocumentValue& value) {
        json.Key("value");
        switch (value.kind) {
        case DocumentValue::kNumber: json.Number(value.numbers[0]); break;
        case DocumentValue::kBool: json.Bool(value.flag); break;
        case DocumentValue::kString: json.String(value.text); break;
        case DocumentValue::kVector:
            json.BeginArray();
            for (int i = 0; i < value.count; ++i) json.Number(value.numbers[static_cast<size_t>(i)]);
            json.EndArray();
            break;
        }
        return *this;
    }
    Command& Flag(const char* key, bool value) {
        json.Key(key).Bool(value);
        return *this;
    }
    std::string Line() {
        json.EndObject();
        return json.Text();
    }

private:
    JsonWriter json;
};

// As the document and the control channel name a spline's component.
const char* ComponentName(int component) {
    // An index the mapper has no name for is sent as "base".
    const char* name = SplineComponentNames().Name(component);
    return name != nullptr ? name : "base";
}

}  // namespace

// Takes the rest of the window's content region, at least `smallest`, and covers it with an
// invisible button. Until another item is added, the caller's IsItemActive, IsItemActivated and
// IsItemDeactivated refer to this canvas, and its drawing goes between origin and end.
Canvas BeginCanvas(const char* id, ImVec2 smallest, ImGuiButtonFlags buttons) {
    Canvas canvas;
    canvas.origin = ImGui::GetCursorScreenPos();
    const ImVec2 room = ImGui::GetContentRegionAvail();
    canvas.size = ImVec2(std::max(room.x, smallest.x), std::max(room.y, smallest.y));
    canvas.end = ImVec2(canvas.origin.x + canvas.size.x, canvas.origin.y + canvas.size.y);
    ImGui::InvisibleButton(id, canvas.size, buttons);
    canvas.hovered = ImGui::IsItemHovered();
    return canvas;
}

StudioPanels::Context::Context(ProductionSession& session, LiveSession& live, StudioSession& studio)
    : session(session), live(live), studio(studio) {}

std::string StudioPanels::Context::ClassOf(const Node& node) {
    // Ghost nodes are named before the registry is asked; a type the registry does not know shows
    // as "?".
    if (node.IsGhost()) return "ghost";
    const NodeClass* record = NodeRegistry::Get().FindByType(node);
    return record ? record->displayName : "?";
}

void StudioPanels::Context::Index() {
    const std::shared_ptr<Document>& document = session.Demo();
    const std::vector<NodePlace>& places = session.DemoPlaces();
    // The same document, the same place buffer and the same count mean nothing moved, so the ids
    // and indices from the last rebuild still hold.
    if (document.get() == indexed && places.data() == indexedPlaces && nodes.size() == places.size()) return;
    indexed = document.get();
    indexedPlaces = places.data();
    // Counts rebuilds, so a value saved with an older generation can be told apart from the
    // current index.
    ++generation;
    nodes.clear();
    graphNames.clear();
    indexOf.clear();
    indexOfId.clear();
    nodes.reserve(places.size());
    for (const NodePlace& place : places) {
        // Both maps point at positions in `nodes`, and both are filled before the graph pass
        // because that pass looks members up by pointer; -1 marks a node outside every graph.
        indexOf[place.node] = nodes.size();
        indexOfId[place.id] = nodes.size();
        nodes.push_back({const_cast<Node*>(place.node), place.id, -1});
    }
    if (!document) return;
    int graphIndex = 0;
    for (const NodePtr& graphNode : document->graphs.GetNodes()) {
        const auto* graph = dynamic_cast<const ::Graph*>(graphNode.get());
        if (graph == nullptr) continue;
        // Only Graph nodes advance graphIndex, so an unnamed graph is named by its 1-based place
        // among the graphs: the third graph found is "graph 3".
        graphNames.push_back(graph->GetName().empty() ? "graph " + std::to_string(graphIndex + 1) : graph->GetName());
        for (const NodePtr& member : graph->nodes.GetNodes()) {
            const auto found = indexOf.find(member.get());
            if (found != indexOf.end()) nodes[found->second].graph = graphIndex;
        }
        const auto self = indexOf.find(graph);
        // The graph node itself takes its own index. A node listed in two graphs keeps the later
        // graph's index.
        if (self != indexOf.end()) nodes[self->second].graph = graphIndex;
        ++graphIndex;
    }
}

const PanelNode* StudioPanels::Context::ById(int id) const {
    const auto found = indexOfId.find(id);
    return found == indexOfId.end() ? nullptr : &nodes[found->second];
}

int StudioPanels::Context::IdOf(const Node* node) const {
    const auto found = indexOf.find(node);
    // 0 stands for "no node", which Select ignores and the Transport never outlines as selected.
    return found == indexOf.end() ? 0 : nodes[found->second].id;
}

int StudioPanels::Context::Selected() const { return studio.Selected(); }

void StudioPanels::Context::Select(int id) {
    // Id 0 asks for nothing, so a click on an unindexed clip does not clear the selection.
    if (id != 0) asked.push_back(Command("select").Int("node", id).Line());
}
void StudioPanels::Context::Seek(double beat) { asked.push_back(Command("seek").Number("beat", beat).Line()); }
void StudioPanels::Context::Play(bool play) { asked.push_back(Command(play ? "play" : "pause").Line()); }
void StudioPanels::Context::Loop(double from, double to) {
    // Without from < to the line carries no bounds; the Transport's "no loop" button sends Loop(0,
    // 0) this way.
    asked.push_back(from < to ? Command("loop").Number("from", from).Number("to", to).Line() : Command("loop").Line());
}
void StudioPanels::Context::SetDefault(int id, const std::string& slot, const DocumentValue& value) {
    asked.push_back(Command("set").Int("node", id).Text("slot", slot).Value(value).Line());
}
void StudioPanels::Context::SetValue(int id, const DocumentValue& value) {
    // Unlike SetDefault, the "slot" key is present but null.
    asked.push_back(Command("set").Int("node", id).Null("slot").Value(value).Line());
}
void StudioPanels::Context::Rename(int id, const std::string& name) {
    asked.push_back(Command("name").Int("node", id).Text("name", name).Line());
}
void StudioPanels::Context::Move(int id, double x, double y) {
    asked.push_back(Command("move").Int("node", id).Number("x", x).Number("y", y).Line());
}
void StudioPanels::Context::Key(int id, int component, int index, double time, double value) {
    Command command("key");
    command.Int("node", id).Text("component", ComponentName(component));
    // A negative index leaves "index" out of the line entirely.
    if (index >= 0) command.Int("index", index);
    asked.push_back(command.Number("time", time).Number("value", value).Line());
}
void StudioPanels::Context::DeleteKey(int id, int component, int index) {
    asked.push_back(
        Command("deleteKey").Int("node", id).Text("component", ComponentName(component)).Int("index", index).Line());
}
void StudioPanels::Context::SetKeyFlag(int id, int component, int index, const char* flag, bool value) {
    asked.push_back(Command("flag")
                        .Int("node", id)
                        .Text("component", ComponentName(component))
                        .Int("index", index)
                        .Text("flag", flag)
                        .Flag("value", value)
                        .Line());
}
void StudioPanels::Context::Undo() { asked.push_back(Command("undo").Line()); }
void StudioPanels::Context::Redo() { asked.push_back(Command("redo").Line()); }

void StudioPanels::Context::OnFinding(const Diagnostic& finding) {
    // The latest findings are kept; a production that reports at every
    // frame does not grow the list without end.
    constexpr size_t kKept = 1000;
    // Once the list holds 1000 findings, the oldest is dropped before each new one, so the size
    // never exceeds 1000.
    if (findings.size() == kKept) findings.erase(findings.begin());
    findings.push_back(finding);
}

StudioPanels::StudioPanels(ProductionSession& session, LiveSession& live, StudioSession& studio,
                           SessionEvents* events)
    : session(session), events(events), context(std::make_unique<Context>(session, live, studio)) {
    IMGUI_CHECKVERSION();
    // One ImGui context per StudioPanels, made here and destroyed last in the destructor.
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Nothing is written into the production's folder.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    // A window background at 0.86 alpha lets the picture show faintly through the panels.
    ImGui::GetStyle().Colors[ImGuiCol_WindowBg].w = 0.86f;
    ImGui::GetStyle().WindowRounding = 0.0f;
    input = std::make_unique<Platform::PanelInput>(session.Window());
    renderer = std::make_unique<PanelRenderer>();
    // Tab is the panels' own key: Dear ImGui does not move the focus with it.
    tabKey = io.KeyMap[ImGuiKey_Tab];
    // Layout tests the index saved just before this line. If no key was mapped to Tab, tabKey
    // stays negative and Tab never toggles the panels.
    io.KeyMap[ImGuiKey_Tab] = -1;
    context->profiler.KeepEvents(false);
    // Each finished frame's events are copied into lastFrame, which the Profile panel reads.
    context->profiler.OnFrame([this](const std::vector<FrameProfiler::Event>& frame) { context->lastFrame = frame; });
    // The global sink is taken only when it is free, and BeginFrame and EndFrame time spans only
    // while it is still this profiler.
    if (TheProfileSink == nullptr) TheProfileSink = &context->profiler;
    Diagnostics::Get().AddListener(
        Delegate::ForMember<Context, &Context::OnFinding, const Diagnostic&>(context.get()));
}

StudioPanels::~StudioPanels() {
    Diagnostics::Get().RemoveListener(
        Delegate::ForMember<Context, &Context::OnFinding, const Diagnostic&>(context.get()));
    // The sink is given back only if another owner has not replaced it.
    if (TheProfileSink == &context->profiler) TheProfileSink = nullptr;
    renderer.reset();
    input.reset();
    ImGui::DestroyContext();
}

const std::vector<std::string>& StudioPanels::Asked() const { return context->asked; }

bool StudioPanels::WantsKeys() const {
    // Escape closes a popup (the colour picker) rather than the studio.
    return ImGui::GetIO().WantTextInput ||
           ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

void StudioPanels::BeginFrame() {
    if (TheProfileSink == &context->profiler) context->profiler.BeginSpan(kFrameSpan, SpanKind::Frame);
}

void StudioPanels::Layout() {
    // The time covers indexing, input, layout and ImGui::Render, but not the renderer's Draw.
    const auto started = std::chrono::steady_clock::now();
    Context& c = *context;
    // Lines left by a Layout called on its own, with no EndFrame, are dropped here. After an
    // EndFrame the list is already empty.
    c.asked.clear();
    // Indexing comes before any panel is drawn, so ids and ById match this frame's document.
    c.Index();
    input->NewFrame();
    renderer->NewFrame();
    ImGui::NewFrame();
    input->FrameStarted();
    const ImGuiIO& io = ImGui::GetIO();
    // While a field takes text, Tab and Ctrl+Z stay in the field.
    if (!io.WantTextInput) {
        // With repeat off, holding Tab toggles the panels once, not at the key-repeat rate.
        if (tabKey >= 0 && ImGui::IsKeyPressed(tabKey, false)) {
            shown = !shown;
            if (events != nullptr) events->Panels(shown);
        }
        if (io.KeyCtrl && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Z), false)) {
            // Undo and redo are only queued, like every other edit.
            if (io.KeyShift)
                c.Redo();
            else
                c.Undo();
        }
    }
    // Hidden panels still get NewFrame and Render, so ImGui's frame stays paired and the shortcuts
    // keep working.
    if (shown) {
        const float w = io.DisplaySize.x, h = io.DisplaySize.y;
        // In a 1920 × 1080 window, top = 930: the outline spans 0 to 511.5 and the details 511.5
        // to 930. The inspector and curve split 930 at x = 1580, and the graph spans y 740 to 930
        // between x 270 and 1580.
        const float top = h - kTransportHeight;
        Place(0, top, w, kTransportHeight);
        DrawTransport(c);
        Place(0, 0, kSideWidth, top * 0.55f);
        DrawOutline(c);
        Place(0, top * 0.55f, kSideWidth, top * 0.45f);
        DrawDetails(c);
        Place(w - kInspectorWidth, 0, kInspectorWidth, top * 0.5f);
        DrawInspector(c);
        Place(w - kInspectorWidth, top * 0.5f, kInspectorWidth, top * 0.5f);
        DrawCurve(c);
        // Each Place only affects the next Begin, so it must come right before the Draw call it
        // positions.
        Place(kSideWidth, top - kGraphHeight, w - kSideWidth - kInspectorWidth, kGraphHeight);
        DrawGraph(c);
    }
    ImGui::Render();
    c.panelMicroseconds =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count();
}

void StudioPanels::EndFrame(uint32_t frame) {
    if (TheProfileSink == &context->profiler) context->profiler.EndSpan();
    // Layout runs after the frame span is closed, so the panels' own time stays out of it.
    Layout();
    // Hidden panels still queue lines (Ctrl+Z, for one), which are performed below.
    if (shown) renderer->Draw();
    // Carried out once the panels are done with this frame's nodes: an
    // edit may reload the document.
    std::vector<std::string> asked;
    // The swap leaves Asked() empty once EndFrame returns. Lines are stamped frame + 1, so a click
    // during frame 41 takes effect from frame 42.
    asked.swap(context->asked);
    for (const std::string& line : asked) context->studio.Perform(line, frame + 1);
}

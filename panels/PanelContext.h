// What the panels share (panels/ only): the sessions, the production's
// nodes by id, the selection, and the commands asked for this frame.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Diagnostic.h"
#include "graph/Node.h"
#include "loader/DocumentEditor.h"
#include "panels/StudioPanels.h"
#include "render/FrameProfiler.h"

class Document;
class LiveSession;
class ProductionSession;
class StudioSession;

// One node of the production as the panels show it.
struct PanelNode {
    Node* node = nullptr;
    int id = 0;
    int graph = -1;  // index of its graph among the document's; -1: none
};

struct StudioPanels::Context {
    Context(ProductionSession& session, LiveSession& live, StudioSession& studio);

    ProductionSession& session;
    LiveSession& live;
    StudioSession& studio;

    // The nodes of the production playing, in the document's order, and
    // their graphs; rebuilt when another document plays.
    std::vector<PanelNode> nodes;
    std::vector<std::string> graphNames;
    std::unordered_map<const Node*, size_t> indexOf;
    std::unordered_map<int, size_t> indexOfId;
    const void* indexed = nullptr;  // the document they are of
    const void* indexedPlaces = nullptr;
    size_t generation = 0;  // counts the documents indexed
    void Index();
    // The node of id `id`, or null.
    const PanelNode* ById(int id) const;
    // The id of `node`, or 0 when it is none of the production's.
    int IdOf(const Node* node) const;
    // "Solid Material", "ghost", or "?".
    static std::string ClassOf(const Node& node);

    int Selected() const;

    // Commands asked for this frame, carried out after the panels are drawn.
    std::vector<std::string> asked;
    void Select(int id);
    void Seek(double beat);
    void Play(bool play);
    void Loop(double from, double to);
    void SetDefault(int id, const std::string& slot, const DocumentValue& value);
    void SetValue(int id, const DocumentValue& value);
    void Rename(int id, const std::string& name);
    void Move(int id, double x, double y);
    // Key `index` of the component moved, or with index -1 a key added.
    void Key(int id, int component, int index, double time, double value);
    void DeleteKey(int id, int component, int index);
    void SetKeyFlag(int id, int component, int index, const char* flag, bool value);
    void Undo();
    void Redo();

    // The findings made while the studio runs, the latest last.
    std::vector<Diagnostic> findings;
    void OnFinding(const Diagnostic& finding);

    // This frame's times, from the frame profiler.
    FrameProfiler profiler{false};
    std::vector<FrameProfiler::Event> lastFrame;
    double panelMicroseconds = 0;

    // Panel state kept from frame to frame.
    struct TimelineView {
        double start = 0;      // beats at the left edge
        double beats = 0;      // beats across (0: the whole movie)
        double dragFrom = -1;  // beat where a drag began
    } timeline;
    struct OutlineView {
        char search[128] = {};
        std::string filtered;   // the search the rows are filtered by
        size_t generation = ~size_t(0);
        std::vector<size_t> rows;  // indices into `nodes`; graphs are rows too (SIZE_MAX - graph)
        int shownSelection = 0;  // the selection last brought into sight
    } outline;
    struct CurveView {
        int component = 0;
        int key = -1;        // selected key
        int dragging = -1;   // key being dragged
        double dragTime = 0;  // where it is dragged to
        double dragValue = 0;
        double start = 0, beats = 0;  // time range shown (0 beats: the keys')
        float low = 0, high = 0;      // value range shown
        int fittedNode = 0;
    } curve;
    struct GraphView {
        float panX = 0, panY = 0, zoom = 1;
        bool framed = false;
        int dragging = 0;  // id of the node dragged
        float dragFromX = 0, dragFromY = 0;  // where it was
        float dragX = 0, dragY = 0;          // where it is dragged to
        size_t generation = ~size_t(0);
        int graph = 0;  // which graph is shown
        // The connections (from the node read to its reader, as indices
        // into `nodes`) and where the nodes without a position are shown,
        // made once for each document (edgesOf: its generation).
        std::vector<std::pair<size_t, size_t>> edges;
        std::vector<ImVec2> placed;
        size_t edgesOf = ~size_t(0);
    } graph;
    struct InspectorView {
        int node = 0;
        char name[256] = {};
    } inspector;
};

// A place to draw in, the rest of the window, that takes the mouse: an
// invisible button at least `smallest` in size.
struct Canvas {
    ImVec2 origin, size, end;
    bool hovered = false;
};
Canvas BeginCanvas(const char* id, ImVec2 smallest, ImGuiButtonFlags buttons = ImGuiButtonFlags_MouseButtonLeft);

// The panels, each one window.
void DrawTransport(StudioPanels::Context& context);
void DrawOutline(StudioPanels::Context& context);
void DrawInspector(StudioPanels::Context& context);
void DrawCurve(StudioPanels::Context& context);
void DrawGraph(StudioPanels::Context& context);
void DrawDetails(StudioPanels::Context& context);

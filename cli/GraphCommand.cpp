// `lumo graph`: a document as a picture, laid out by Graphviz (libgvc and
// libcgraph, used as libraries). The node graph: a box per node with its
// class and name, an edge from producer to consumer labelled with the slot,
// a cluster per "Graph" with the nodes it holds, a dashed edge from each
// ghost to its original, and the movie's clips connected in track order.
// With --timeline, the movie as a sequencer shows it: its clips on their
// eight tracks along the beats, each labelled with its scene and flags.
#include <graphviz/gvc.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/JsonWriter.h"
#include "core/Logger.h"
#include "graph/Document.h"
#include "graph/Ghost.h"
#include "graph/NodeRegistry.h"
#include "graph/Slot.h"
#include "core/PartialFile.h"
#include "timeline/ClipNode.h"
#include "timeline/MovieNode.h"
#include "tools/DocumentInspector.h"
#include "tools/ExitStatus.h"
#include "tools/FindingConsole.h"
#include "tools/HeadlessEngine.h"

namespace {

struct GraphOptions {
    std::string path;       // the document
    std::string stubFolder; // --stubs (see FindStubFolder, tools/HeadlessEngine.h)
    std::string out;        // the picture; empty: DOT on standard output
    std::string format;     // Graphviz's name of the output format, from the extension of `out`
    std::string graphName;  // only this Graph's nodes; empty: the whole document
    bool timeline = false;  // the movie's clips along the beats instead of the node graph
};

// The output formats by the extension of --out, as Graphviz names them.
const std::pair<const char*, const char*> kFormats[] = {
    {".svg", "svg"}, {".png", "png"}, {".dot", "dot"}, {".gv", "dot"}};

// The timeline's geometry, in points: a track's row, the gap between rows,
// the width of a beat (chosen so that the shortest clip can hold its label,
// within these bounds), and the widest picture drawn.
constexpr double kRowHeight = 40.0;
constexpr double kRowGap = 6.0;
constexpr double kMinBeatWidth = 4.0;
constexpr double kMaxBeatWidth = 40.0;
constexpr double kShortestClipWidth = 52.0;
constexpr double kMaxTimelineWidth = 20000.0;
constexpr double kPointsPerInch = 72.0;

// cgraph takes its strings as char* and does not change them.
char* C(const char* text) { return const_cast<char*>(text); }
char* C(const std::string& text) { return const_cast<char*>(text.c_str()); }

void Set(void* object, const char* name, const std::string& value) { agsafeset(object, C(name), C(value), C("")); }

// Graphviz reads escapes such as "\n" and "\N" in labels: a backslash of a
// name is doubled so that it shows as itself.
std::string LabelText(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string ClassName(const Node& node) {
    if (node.IsGhost()) return "ghost";
    const NodeClass* record = NodeRegistry::Get().FindByType(node);
    return record ? record->displayName : "?";
}

// A fill colour by what a class is for: timeline, scene, shading, values.
const char* FillColour(const std::string& className) {
    static const std::map<std::string, const char*> colours = {
        {"Document", "#e0e0e0"},      {"Graph", "#e0e0e0"},        {"Properties", "#e0e0e0"},
        {"Movie", "#f4c7c3"},         {"Clip", "#f4c7c3"},         {"Scene", "#c9daf8"},
        {"Camera", "#c9daf8"},        {"Drawable", "#c9daf8"},     {"Cube", "#cfe2f3"},
        {"HalfCube", "#cfe2f3"},      {"Static Mesh", "#cfe2f3"},  {"Texture", "#cfe2f3"},
        {"Material", "#d9ead3"},      {"Solid Material", "#d9ead3"}, {"Pass", "#d9ead3"},
        {"Stub", "#d9ead3"},          {"ghost", "#ffffff"},
    };
    const auto found = colours.find(className);
    return found != colours.end() ? found->second : "#fff2cc";  // values and animation
}

// Graphviz's context and one graph, freed together.
class Picture {
public:
    explicit Picture(const char* name) : context(gvContext()), graph(agopen(C(name), Agdirected, nullptr)) {}
    ~Picture() {
        if (laidOut) gvFreeLayout(context, graph);
        agclose(graph);
        gvFreeContext(context);
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    Agraph_t* Graph() const { return graph; }
    void Default(int kind, const char* name, const char* value) { agattr(graph, kind, C(name), C(value)); }

    // Lays the graph out with the engine named and writes it to `out` in
    // `format` (through the partial file, flushed to the disk and renamed
    // when complete), or, when `out` is empty, as DOT into `dot`.
    bool Write(const char* engine, const std::string& out, const std::string& format, std::string& dot) {
        if (gvLayout(context, graph, engine) != 0) {
            TOOL_ERROR("lumo graph", DiagnosticCodes::kCannotWrite, "Graphviz could not lay the graph out (%s).",
                       engine);
            return false;
        }
        laidOut = true;
        if (out.empty()) {
            char* data = nullptr;
            unsigned int length = 0;
            if (gvRenderData(context, graph, "dot", &data, &length) != 0) {
                TOOL_ERROR("lumo graph", DiagnosticCodes::kCannotWrite, "Graphviz could not write the graph as DOT.");
                return false;
            }
            dot.assign(data, length);
            gvFreeRenderData(data);
            return true;
        }
        const std::string partial = System::PartialPath(out);
        if (gvRenderFilename(context, graph, format.c_str(), partial.c_str()) != 0) {
            std::remove(partial.c_str());
            TOOL_ERROR("lumo graph", DiagnosticCodes::kCannotWrite, "Graphviz could not write \"%s\" as %s.",
                       out.c_str(), format.c_str());
            return false;
        }
        std::string error;
        if (!System::CommitPartialFile(out, error)) {
            TOOL_ERROR("lumo graph", DiagnosticCodes::kCannotWrite, "Cannot write \"%s\": %s", out.c_str(),
                       error.c_str());
            return false;
        }
        return true;
    }

private:
    GVC_t* context;
    Agraph_t* graph;
    bool laidOut = false;
};

// The nodes drawn, each under a name of its own in the picture: its name,
// or its class when it has none, made unique with a number.
class NodeNames {
public:
    // A name the picture uses for something else.
    const std::string& Reserve(const std::string& name) { return *used.insert(name).first; }
    const std::string& Add(const Node& node) {
        std::string base = node.GetName().empty() ? ClassName(node) : node.GetName();
        std::string name = base;
        for (int n = 2; !used.insert(name).second; ++n) name = base + " (" + std::to_string(n) + ")";
        return names[&node] = name;
    }

private:
    std::unordered_map<const Node*, std::string> names;
    std::unordered_set<std::string> used;
};

// What a slot holds as the document connected it: the node of a single
// slot (not its default), every node of a multi slot.
std::vector<NodePtr> HeldNodes(const Slot& slot) {
    if (slot.IsMulti()) return slot.GetNodes();
    if (slot.IsDefault() || !slot.GetHeldNode()) return {};
    return {slot.GetHeldNode()};
}

// The document's own nodes, dependencies first: those reached from the
// root through named slots, the ones a document connects. (The engine's
// nodes behind a pass's uniforms are upstream of it too, through unnamed
// slots, but no document made them.)
std::vector<NodePtr> DocumentNodes(const DocumentInspector& inspector) {
    std::unordered_set<const Node*> reached;
    std::vector<Node*> pending{inspector.GetDocument().get()};
    reached.insert(pending.back());
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        for (const auto& entry : node->GetNamedSlots()) {
            for (const NodePtr& held : HeldNodes(*entry.second)) {
                if (reached.insert(held.get()).second) pending.push_back(held.get());
            }
        }
    }
    std::vector<NodePtr> nodes;
    for (const NodePtr& node : inspector.Nodes()) {
        if (reached.count(node.get())) nodes.push_back(node);
    }
    return nodes;
}

// The node graph of the document (or of one of its graphs).
int DrawNodeGraph(const DocumentInspector& inspector, const GraphOptions& options, std::string& dot) {
    const std::vector<NodePtr> nodes = DocumentNodes(inspector);
    std::vector<Graph*> graphs;
    for (const NodePtr& node : nodes) {
        if (auto* graph = dynamic_cast<Graph*>(node.get())) graphs.push_back(graph);
    }
    // What is drawn: every node, or the named graph and what it holds.
    std::unordered_set<const Node*> drawn;
    if (options.graphName.empty()) {
        for (const NodePtr& node : nodes) drawn.insert(node.get());
    } else {
        for (Graph* graph : graphs) {
            if (graph->GetName() != options.graphName) continue;
            drawn.insert(graph);
            for (const NodePtr& node : graph->nodes.GetNodes()) drawn.insert(node.get());
        }
        if (drawn.empty()) {
            std::string names;
            for (Graph* graph : graphs) names += (names.empty() ? "" : ", ") + ("\"" + graph->GetName() + "\"");
            TOOL_ERROR("lumo graph", DiagnosticCodes::kNoSuchName, "%s has no graph named \"%s\" (its graphs: %s).",
                       options.path.c_str(), options.graphName.c_str(), names.empty() ? "none" : names.c_str());
            return kExitErrors;
        }
    }

    Picture picture("lumo");
    Agraph_t* root = picture.Graph();
    picture.Default(AGRAPH, "rankdir", "LR");
    picture.Default(AGRAPH, "fontname", "Helvetica");
    picture.Default(AGRAPH, "style", "");
    picture.Default(AGRAPH, "fillcolor", "");
    picture.Default(AGRAPH, "label", "");
    picture.Default(AGNODE, "shape", "box");
    picture.Default(AGNODE, "style", "rounded,filled");
    picture.Default(AGNODE, "fillcolor", "white");
    picture.Default(AGNODE, "fontname", "Helvetica");
    picture.Default(AGNODE, "fontsize", "10");
    picture.Default(AGNODE, "label", "\\N");
    picture.Default(AGEDGE, "fontname", "Helvetica");
    picture.Default(AGEDGE, "fontsize", "8");
    picture.Default(AGEDGE, "style", "");
    picture.Default(AGEDGE, "label", "");

    // A cluster per graph, holding the graph's box and its nodes; a node
    // held by several graphs is drawn in the first.
    std::unordered_map<const Node*, Agraph_t*> place;
    int clusterCount = 0;
    for (Graph* graph : graphs) {
        if (!drawn.count(graph)) continue;
        const std::string name = "cluster_" + std::to_string(++clusterCount);
        Agraph_t* cluster = agsubg(root, C(name), 1);
        Set(cluster, "label", LabelText("Graph \"" + graph->GetName() + "\""));
        Set(cluster, "style", "filled");
        Set(cluster, "fillcolor", "#f6f6f6");
        place.emplace(graph, cluster);
        for (const NodePtr& node : graph->nodes.GetNodes()) {
            if (drawn.count(node.get())) place.emplace(node.get(), cluster);
        }
    }

    NodeNames names;
    std::unordered_map<const Node*, Agnode_t*> boxes;
    for (const NodePtr& node : nodes) {
        if (!drawn.count(node.get())) continue;
        const auto cluster = place.find(node.get());
        Agnode_t* box = agnode(cluster != place.end() ? cluster->second : root, C(names.Add(*node)), 1);
        const std::string className = ClassName(*node);
        Set(box, "label", LabelText(node->GetName().empty() ? className : className + "\n" + node->GetName()));
        Set(box, "fillcolor", FillColour(className));
        if (node->IsGhost()) Set(box, "style", "rounded,dashed");
        boxes.emplace(node.get(), box);
    }

    // An edge from producer to consumer per pair, labelled with the slots
    // that connect them.
    struct Connection {
        std::string label;
        bool ghost = false;
    };
    std::map<std::pair<Agnode_t*, Agnode_t*>, Connection> edges;
    std::vector<std::pair<Agnode_t*, Agnode_t*>> order;
    auto connect = [&](const Node* from, const Node* to, const std::string& label, bool ghost) {
        const auto tail = boxes.find(from);
        const auto head = boxes.find(to);
        if (tail == boxes.end() || head == boxes.end()) return;
        const std::pair<Agnode_t*, Agnode_t*> key(tail->second, head->second);
        auto [entry, added] = edges.try_emplace(key);
        if (added) order.push_back(key);
        entry->second.label += (entry->second.label.empty() ? "" : ", ") + label;
        entry->second.ghost = entry->second.ghost || ghost;
    };
    for (const NodePtr& node : nodes) {
        if (!drawn.count(node.get())) continue;
        auto* graph = dynamic_cast<Graph*>(node.get());
        auto* movie = dynamic_cast<MovieNode*>(node.get());
        auto* ghost = dynamic_cast<Ghost*>(node.get());
        for (const auto& [slotName, slot] : node->GetNamedSlots()) {
            // A graph's nodes are its cluster.
            if (graph && slot == &graph->nodes) continue;
            // The movie's clips in track order, as it plays them.
            if (movie && slot == &movie->clips) {
                for (int track = 0; track < ClipNode::kTrackCount; ++track) {
                    for (const auto& clip : movie->GetTrack(track)) {
                        connect(clip.get(), node.get(), *slotName + " (track " + std::to_string(track) + ")", false);
                    }
                }
                continue;
            }
            for (const NodePtr& held : HeldNodes(*slot)) {
                // A ghost points at the node it is an instance of.
                if (ghost && slot == &ghost->original) {
                    connect(node.get(), held.get(), "ghost of", true);
                } else {
                    connect(held.get(), node.get(), *slotName, false);
                }
            }
        }
    }
    for (const auto& key : order) {
        const Connection& connection = edges[key];
        Agedge_t* edge = agedge(root, key.first, key.second, nullptr, 1);
        Set(edge, "label", LabelText(connection.label));
        if (connection.ghost) Set(edge, "style", "dashed");
    }
    return picture.Write("dot", options.out, options.format, dot) ? kExitOk : kExitErrors;
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string Position(double x, double y) { return Number(x) + "," + Number(y); }

// "clear C+Z, copy, square, post": the clip's flags, short.
std::string ClipFlags(ClipNode& clip) {
    std::string flags;
    auto add = [&flags](const char* flag) { flags += (flags.empty() ? "" : ", ") + std::string(flag); };
    const bool colour = clip.clearColorBuffer.Get() >= 0.5f;
    const bool depth = clip.clearDepthBuffer.Get() >= 0.5f;
    if (colour && depth) add("clear C+Z");
    else if (colour) add("clear C");
    else if (depth) add("clear Z");
    if (clip.copyToSecondaryBuffer.Get() >= 0.5f) add("copy");
    if (clip.targetSquareBuffer.Get() >= 0.5f) add("square");
    if (clip.AfterPostprocess()) add("post");
    return flags;
}

// The movie as a sequencer shows it: a row per track (track 0 on top), the
// beats from left to right, a box per clip over its span.
int DrawTimeline(const DocumentInspector& inspector, const GraphOptions& options, std::string& dot) {
    auto movie = std::dynamic_pointer_cast<MovieNode>(inspector.GetDocument()->movie.GetNode());
    if (!movie) {
        REPORT_ERROR("lumo graph", DiagnosticCodes::kNoMovie, "%s has no movie to draw.", options.path.c_str());
        return kExitErrors;
    }
    float shortest = 0.0f;
    for (int track = 0; track < ClipNode::kTrackCount; ++track) {
        for (const auto& clip : movie->GetTrack(track)) {
            if (clip->Length() > 0.0f && (shortest == 0.0f || clip->Length() < shortest)) shortest = clip->Length();
        }
    }
    const double length = std::max(1.0, static_cast<double>(movie->GetLength()));
    double beat = shortest > 0.0f ? kShortestClipWidth / shortest : kMinBeatWidth;
    beat = std::clamp(beat, kMinBeatWidth, kMaxBeatWidth);
    beat = std::min(beat, kMaxTimelineWidth / length);
    auto rowY = [](int track) { return -(kRowHeight + kRowGap) * track; };

    Picture picture("timeline");
    Agraph_t* root = picture.Graph();
    picture.Default(AGRAPH, "splines", "line");
    picture.Default(AGRAPH, "outputorder", "edgesfirst");
    picture.Default(AGNODE, "shape", "box");
    picture.Default(AGNODE, "style", "filled");
    picture.Default(AGNODE, "fillcolor", "white");
    picture.Default(AGNODE, "color", "black");
    picture.Default(AGNODE, "fixedsize", "true");
    picture.Default(AGNODE, "fontname", "Helvetica");
    picture.Default(AGNODE, "fontsize", "9");
    picture.Default(AGNODE, "width", "0.75");
    picture.Default(AGNODE, "height", "0.5");
    picture.Default(AGNODE, "label", "\\N");
    picture.Default(AGNODE, "tooltip", "");
    picture.Default(AGNODE, "pos", "");
    picture.Default(AGEDGE, "color", "#c0c0c0");
    picture.Default(AGEDGE, "arrowhead", "none");

    NodeNames names;
    auto place = [&](const std::string& name, double x, double y, double width, double height) {
        Agnode_t* node = agnode(root, C(name), 1);
        Set(node, "pos", Position(x, y));
        Set(node, "width", Number(std::max(width, 1.0) / kPointsPerInch));
        Set(node, "height", Number(height / kPointsPerInch));
        return node;
    };
    const double top = kRowHeight / 2 + kRowGap;
    const double bottom = rowY(ClipNode::kTrackCount - 1) - kRowHeight / 2 - kRowGap;
    // The beat ruler: a mark and a line every bar (4 beats), or every few
    // bars when bars would crowd.
    int every = 4;
    while (every * beat < 28.0) every *= 2;
    for (int b = 0; b <= static_cast<int>(length); b += every) {
        const std::string mark = "beat " + std::to_string(b);
        Agnode_t* label = place(names.Reserve(mark), b * beat, top + 8, 30, 12);
        Set(label, "shape", "plaintext");
        Set(label, "style", "");
        Set(label, "label", std::to_string(b));
        Agnode_t* end = place(names.Reserve(mark + " end"), b * beat, bottom, 1, 1);
        Set(end, "shape", "point");
        Set(end, "style", "invis");
        agedge(root, label, end, nullptr, 1);
    }
    for (int track = 0; track < ClipNode::kTrackCount; ++track) {
        Agnode_t* label = place(names.Reserve("track " + std::to_string(track)), -36, rowY(track), 60, kRowHeight);
        Set(label, "shape", "plaintext");
        Set(label, "style", "");
    }
    static const char* const kTrackColours[ClipNode::kTrackCount] = {"#c9daf8", "#d9ead3", "#fff2cc", "#fce5cd",
                                                                     "#ead1dc", "#d0e0e3", "#f4cccc", "#d9d2e9"};
    for (int track = 0; track < ClipNode::kTrackCount; ++track) {
        for (const auto& clip : movie->GetTrack(track)) {
            const double start = clip->StartTime();
            const double span = std::max(0.0f, clip->Length());
            Agnode_t* box = place(names.Add(*clip), (start + span / 2) * beat, rowY(track), span * beat, kRowHeight);
            NodePtr scene = clip->scene.GetNode();
            const std::string sceneName = scene ? scene->GetName() : "(no scene)";
            Set(box, "label", LabelText(sceneName + "\n" + ClipFlags(*clip)));
            Set(box, "fillcolor", kTrackColours[track]);
            char tooltip[160];
            std::snprintf(tooltip, sizeof tooltip, "beats %g to %g, track %d", start, start + span, track);
            Set(box, "tooltip", LabelText("Clip \"" + clip->GetName() + "\", scene \"" + sceneName + "\": " + tooltip));
        }
    }
    // Every node has its place: the layout only draws the lines (neato -n).
    return picture.Write("nop", options.out, options.format, dot) ? kExitOk : kExitErrors;
}

// The options of a line the parser has read; false, after saying why, when
// --graph and --timeline are both given or the picture's name names no
// format.
bool ReadGraphOptions(const CommandLine& line, GraphOptions& options) {
    options.path = line.Operand(0);
    options.out = line.Text("--out");
    options.graphName = line.Text("--graph");
    options.stubFolder = line.Text("--stubs");
    options.timeline = line.Has("--timeline");
    if (options.timeline && line.Has("--graph")) {
        std::fprintf(stderr, "lumo: --graph draws part of the node graph; --timeline draws the movie\n");
        return false;
    }
    if (!options.out.empty()) {
        std::string extension = std::filesystem::path(options.out).extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        for (const auto& [ending, format] : kFormats) {
            if (extension == ending) options.format = format;
        }
        if (options.format.empty()) {
            std::fprintf(stderr, "lumo: cannot tell the format of %s: its name must end in .svg, .png or .dot\n",
                         options.out.c_str());
            return false;
        }
    }
    return true;
}

// Loads the document with the stub library (on a headless OpenGL context
// when there is one, as `lumo validate` does), draws it and writes the
// picture (under a temporary name, renamed when complete). Returns the exit
// status.
int DrawGraph(const GraphOptions& options, std::string& dot) {
    HeadlessEngine engine(options.stubFolder, options.path);
    DocumentInspector inspector;  // goes before the engine
    const LoadOutcome outcome = inspector.Load(options.path);
    if (outcome == LoadOutcome::Unreadable) return kExitUnreadable;
    if (outcome == LoadOutcome::NoDocument) return kExitErrors;
    return options.timeline ? DrawTimeline(inspector, options, dot) : DrawNodeGraph(inspector, options, dot);
}

}  // namespace

int RunGraph(const CommandLine& line, FindingConsole& sink) {
    GraphOptions options;
    if (!ReadGraphOptions(line, options)) return kExitUsage;
    std::string dot;
    const int status = DrawGraph(options, dot);
    if (sink.Json()) {
        JsonWriter& result = sink.Result();
        if (!options.out.empty()) result.Key("out").String(options.out);
        if (options.out.empty()) result.Key("dot").StringOrNull(dot);
    } else {
        std::fwrite(dot.data(), 1, dot.size(), stdout);
    }
    return status;
}

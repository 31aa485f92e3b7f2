// `lumo graph`: the pictures Graphviz lays out, read back from their SVG
// (what a node, an edge and a cluster are called there, and their labels),
// and the sample production's graph, which must render.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/LumoToolRun.h"

namespace {

// A graph "main" with a spline "ramp" that feeds "scaled" (A) and "colour"
// (X and Y), a ghost "shifted" of "double" fed 3 through its exposed "A",
// a node "loose" outside every graph, and a movie whose clip on track 0 is
// connected after the one on track 1.
const char* const kDocument = R"({"nodes": [
  {"node": "Document", "id": 1, "name": "doc",
   "slots": {"graphs": {"connect": [2]}, "movie": {"connect": 12}, "properties": {"connect": 3}}},
  {"node": "Graph", "id": 2, "name": "main", "slots": {"nodes": {"connect": [3, 4, 5, 6, 7, 8, 9]}}},
  {"node": "Properties", "id": 3, "name": "tempo", "slots": {"BPM": {"default": 120}}},
  {"node": "Float Spline", "id": 4, "name": "ramp",
   "base": [{"time": 0, "value": 0, "autotangent": true, "breakpoint": false, "linear": true},
            {"time": 4, "value": 8, "autotangent": true, "breakpoint": false, "linear": false}]},
  {"node": "MAdd", "id": 5, "name": "scaled",
   "slots": {"A": {"connect": 4, "default": 1}, "B": {"default": 2}, "C": {"connect": 13, "default": 1}}},
  {"node": "Floats To Vec3", "id": 6, "name": "colour",
   "slots": {"X": {"connect": 4, "default": 0}, "Y": {"connect": 4, "default": 0}, "Z": {"default": -1}}},
  {"node": "MAdd", "id": 7, "name": "double",
   "slots": {"A": {"ghost": true, "default": 1}, "B": {"default": 2}, "C": {"default": 0}}},
  {"node": "ghost", "id": 8, "name": "shifted", "slots": {"Original": {"connect": 7}, "A": {"connect": 9, "default": 0}}},
  {"node": "Float", "id": 9, "name": "three", "value": 3},
  {"node": "Clip", "id": 10, "name": "late", "slots": {"Start time": {"default": 2}, "Clip Length": {"default": 2},
    "Track": {"default": 1}, "After postprocess": {"default": 1}}},
  {"node": "Clip", "id": 11, "name": "early", "slots": {"Start time": {"default": 0}, "Clip Length": {"default": 2},
    "Clear color buffer": {"default": 1}, "Clear depth buffer": {"default": 1}}},
  {"node": "Movie", "id": 12, "name": "movie", "slots": {"clips": {"connect": [10, 11]}}},
  {"node": "Float", "id": 13, "name": "loose", "value": 1}
]})";

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What Graphviz's SVG escapes in titles and texts.
std::string Unescape(std::string text) {
    const std::pair<const char*, const char*> entities[] = {
        {"&#45;", "-"}, {"&gt;", ">"}, {"&lt;", "<"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : entities) {
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, std::string(entity).size(), plain);
    }
    return text;
}

// One <g class="node|edge|cluster"> of the SVG: its title, its texts (the
// label's lines) and its markup.
struct SvgItem {
    std::string title;
    std::vector<std::string> texts;
    std::string markup;
};

struct Svg {
    std::vector<SvgItem> nodes, edges, clusters;  // in the order drawn

    const SvgItem* Find(const std::vector<SvgItem>& items, const std::string& title) const {
        for (const SvgItem& item : items)
            if (item.title == title) return &item;
        return nullptr;
    }
    std::vector<std::string> Titles(const std::vector<SvgItem>& items) const {
        std::vector<std::string> titles;
        for (const SvgItem& item : items) titles.push_back(item.title);
        std::sort(titles.begin(), titles.end());
        return titles;
    }
};

// The extent of an item's shape, from the points of its polygon.
struct Box {
    double left = 1e9, right = -1e9, top = 1e9;
};

Box BoxOf(const SvgItem& item) {
    Box b;
    std::smatch points;
    EXPECT_TRUE(std::regex_search(item.markup, points, std::regex(R"re(points="([^"]*)")re"))) << item.title;
    std::istringstream in(points[1].str());
    double x, y;
    char comma;
    while (in >> x >> comma >> y) {
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
    }
    return b;
}

Svg ParseSvg(const std::string& text) {
    Svg svg;
    const std::regex group(R"re(<g id="[^"]*" class="(node|edge|cluster)">\s*<title>([^<]*)</title>([\s\S]*?)</g>)re");
    const std::regex label(R"re(<text[^>]*>([^<]*)</text>)re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), group); it != std::sregex_iterator(); ++it) {
        SvgItem item{Unescape((*it)[2]), {}, (*it)[3]};
        for (auto t = std::sregex_iterator(item.markup.begin(), item.markup.end(), label); t != std::sregex_iterator();
             ++t)
            item.texts.push_back(Unescape((*t)[1]));
        const std::string kind = (*it)[1];
        (kind == "node" ? svg.nodes : kind == "edge" ? svg.edges : svg.clusters).push_back(item);
    }
    return svg;
}

std::filesystem::path OutputPath(const std::string& name) {
    const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / ("lumo-graph-" + name);
    std::filesystem::remove(path);
    return path;
}

Svg DrawSvg(const std::string& arguments, const std::string& name) {
    const std::filesystem::path out = OutputPath(name + ".svg");
    LumoToolResult r = RunLumo("graph" + kStubs + arguments + " --out " + out.string() + " " +
                                   WriteTempDocument("graph-" + name, kDocument),
                               LumoOutput::Both);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(std::filesystem::exists(out.string() + ".partial"));
    return ParseSvg(ReadFile(out));
}

TEST(LumoGraphTool, DrawsEveryNodeAndEveryConnectionOfADocument) {
    const Svg svg = DrawSvg("", "small");
    EXPECT_EQ(svg.Titles(svg.nodes),
              (std::vector<std::string>{"colour", "doc", "double", "early", "late", "loose", "main", "movie", "ramp",
                                        "scaled", "shifted", "tempo", "three"}));
    // A box says the class, then the name.
    const SvgItem* scaled = svg.Find(svg.nodes, "scaled");
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->texts, (std::vector<std::string>{"MAdd", "scaled"}));

    // Producer -> consumer, labelled with the slots (two slots between one
    // pair are one edge); a ghost points at its original, dashed; the
    // graph's "nodes" are its cluster, not edges.
    const std::map<std::string, std::string> expected = {
        {"ramp->scaled", "A"},         {"loose->scaled", "C"},          {"ramp->colour", "X, Y"},
        {"shifted->double", "ghost of"}, {"three->shifted", "A"},        {"early->movie", "clips (track 0)"},
        {"late->movie", "clips (track 1)"}, {"main->doc", "graphs"},     {"movie->doc", "movie"},
        {"tempo->doc", "properties"},
    };
    std::map<std::string, std::string> drawn;
    for (const SvgItem& edge : svg.edges) drawn[edge.title] = edge.texts.empty() ? "" : edge.texts[0];
    EXPECT_EQ(drawn, expected);
    for (const SvgItem& edge : svg.edges) {
        const bool dashed = edge.markup.find("stroke-dasharray") != std::string::npos;
        EXPECT_EQ(dashed, edge.title == "shifted->double") << edge.title;
    }
    // The graph is a cluster holding its nodes; "loose" and the document are outside.
    ASSERT_EQ(svg.clusters.size(), 1u);
    EXPECT_EQ(svg.clusters[0].texts, (std::vector<std::string>{"Graph \"main\""}));
}

TEST(LumoGraphTool, DrawsOneGraphOnly) {
    const Svg svg = DrawSvg("--graph main", "one-graph");
    EXPECT_EQ(svg.Titles(svg.nodes), (std::vector<std::string>{"colour", "double", "main", "ramp", "scaled", "shifted",
                                                              "tempo", "three"}));
    EXPECT_EQ(svg.Find(svg.edges, "loose->scaled"), nullptr);
    EXPECT_NE(svg.Find(svg.edges, "ramp->scaled"), nullptr);

    LumoToolResult r = RunLumo("graph" + kStubs + "--graph nothing " + WriteTempDocument("graph-none", kDocument),
                               LumoOutput::Both);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("has no graph named \"nothing\" (its graphs: \"main\")"), std::string::npos) << r.out;
}

// The timeline: a box per clip over its beats, on its track's row (track 0
// on top), labelled with its scene and its flags.
TEST(LumoGraphTool, DrawsTheMovieAlongTheBeats) {
    const Svg svg = DrawSvg("--timeline", "timeline");
    const SvgItem* early = svg.Find(svg.nodes, "early");
    const SvgItem* late = svg.Find(svg.nodes, "late");
    ASSERT_TRUE(early && late);
    EXPECT_EQ(early->texts, (std::vector<std::string>{"(no scene)", "clear C+Z"}));
    EXPECT_EQ(late->texts, (std::vector<std::string>{"(no scene)", "post"}));
    const Box a = BoxOf(*early), b = BoxOf(*late);
    EXPECT_NEAR(a.right - a.left, b.right - b.left, 0.5);  // both 2 beats long
    EXPECT_NEAR(b.left, a.right, 0.5);                     // the late one starts where the early one ends
    EXPECT_LT(a.top, b.top);                               // track 0 above track 1
    for (const char* track : {"track 0", "track 7"}) EXPECT_NE(svg.Find(svg.nodes, track), nullptr) << track;
}

TEST(LumoGraphTool, WritesTheFormatItsNameSays) {
    const std::string document = WriteTempDocument("graph-formats", kDocument);
    const std::filesystem::path png = OutputPath("picture.png");
    EXPECT_EQ(RunLumo("graph" + kStubs + "--out " + png.string() + " " + document).status, 0);
    EXPECT_EQ(ReadFile(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
    const std::filesystem::path dot = OutputPath("picture.DOT");
    EXPECT_EQ(RunLumo("graph" + kStubs + "--out " + dot.string() + " " + document).status, 0);
    EXPECT_EQ(ReadFile(dot).rfind("digraph lumo {", 0), 0u);
    // Without --out, DOT on standard output.
    LumoToolResult r = RunLumo("graph" + kStubs + document);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("digraph lumo {", 0), 0u) << r.out.substr(0, 200);
    EXPECT_NE(r.out.find("ramp -> scaled"), std::string::npos);

    struct Case {
        const char* arguments;
        int status;
    } cases[] = {
        {"--out picture.jpeg", 64},
        {"--out picture", 64},
        {"--timeline --graph main", 64},
        {"--bogus", 64},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunLumo("graph" + kStubs + c.arguments + " " + document).status, c.status) << c.arguments;
    }
    EXPECT_EQ(RunLumo("graph " + testing::TempDir() + "no-such.lumo").status, 2);
    EXPECT_FALSE(std::filesystem::exists("picture.jpeg"));
}

// The sample production: every part a cluster, every clip on the timeline.
TEST(LumoGraphTool, DrawsTheSampleProduction) {
    const std::string demo = std::string(LUMO_SOURCE_DIR) + "/demo/demo.lumo";
    const std::filesystem::path graph = OutputPath("demo.svg");
    LumoToolResult r = RunLumo("graph" + kStubs + "--out " + graph.string() + " " + demo, LumoOutput::Both);
    EXPECT_EQ(r.status, 0) << r.out;
    const Svg svg = ParseSvg(ReadFile(graph));
    std::vector<std::string> clusters;
    for (const SvgItem& cluster : svg.clusters) clusters.push_back(cluster.texts.empty() ? "" : cluster.texts[0]);
    std::sort(clusters.begin(), clusters.end());
    EXPECT_EQ(clusters, (std::vector<std::string>{"Graph \"cube field\"", "Graph \"demo\"", "Graph \"feedback\"",
                                                  "Graph \"finale\"", "Graph \"notes\"", "Graph \"overlays\"",
                                                  "Graph \"terrain\"", "Graph \"textures\""}));
    EXPECT_GT(svg.nodes.size(), 150u);

    const std::filesystem::path timeline = OutputPath("demo-timeline.svg");
    r = RunLumo("graph" + kStubs + "--timeline --out " + timeline.string() + " " + demo, LumoOutput::Both);
    EXPECT_EQ(r.status, 0) << r.out;
    const Svg clips = ParseSvg(ReadFile(timeline));
    for (const char* clip : {"terrain", "square", "cube field", "feedback", "finale", "title", "flash 48", "fade out"})
        EXPECT_NE(clips.Find(clips.nodes, clip), nullptr) << clip;
}

}  // namespace

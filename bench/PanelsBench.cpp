// The studio on the sample production (demo/demo.lumo, 561 KB), headless at
// 1280 × 720, in a copy of its folder:
//
//   BM_PanelsLayout  every panel open, a Float Spline selected (the
//                    Inspector and the Curve show it): one frame's layout of
//                    the panels, what the CPU spends on them beyond the
//                    picture. The target is under 1 ms.
//   BM_PanelsLayoutTenThousandNodes   the same with a graph of 10,000 more
//                    nodes in the document: the Outline and the Graph stay
//                    as quick, laying out only what is in sight.
//   BM_StudioEdit    one edit as the panels ask for it (a key of that spline
//                    moved, through StudioSession::Perform): the check that
//                    the file is as the studio left it, the text edit, the
//                    atomic write and the change of the live graph. The
//                    target is under 20 ms.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "core/PartialFile.h"
#include "core/System.h"
#include "panels/StudioPanels.h"
#include "platform/Window.h"
#include "startup/LiveSession.h"
#include "startup/ProductionSession.h"
#include "startup/SessionEvents.h"
#include "studio/StudioSession.h"

namespace {

// The sample's Float Spline "bob".
constexpr int kSpline = 14;

namespace fs = std::filesystem;

struct Studio {
    fs::path folder;
    ProductionSession session;
    SessionEvents events;
    std::unique_ptr<LiveSession> live;
    std::unique_ptr<StudioSession> studio;
    std::unique_ptr<StudioPanels> panels;
    bool ready = false;

    Studio() {
        if (Platform::HasNoDisplay()) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        folder = fs::temp_directory_path() / ("lumo-panels-bench-" + std::to_string(getpid()));
        std::error_code error;
        fs::create_directories(folder, error);
        fs::copy_file(LUMO_SOURCE_DIR "/demo/demo.lumo", folder / "demo.lumo", fs::copy_options::overwrite_existing,
                      error);
        fs::create_directory_symlink(LUMO_SOURCE_DIR "/engine", folder / "engine", error);
        if (chdir(folder.c_str()) != 0) return;
        SessionOptions options;
        options.mode = Platform::WindowMode::Headless;
        options.music = false;
        options.placeFindings = true;
        if (session.Open(options) != kPlayerExitOk || session.LoadDemo() != kPlayerExitOk) return;
        LiveOptions liveOptions;
        liveOptions.tool = "lumo studio";
        liveOptions.watch = false;
        live = std::make_unique<LiveSession>(session, liveOptions, events);
        studio = std::make_unique<StudioSession>(session, *live, events);
        panels = std::make_unique<StudioPanels>(session, *live, *studio);
        studio->Select(kSpline);
        live->SeekTo(20.0);
        session.DrawFrame(20.0f);
        panels->Layout();
        ready = true;
    }
    ~Studio() {
        panels.reset();
        studio.reset();
        live.reset();
        std::error_code error;
        fs::remove_all(folder, error);
    }
};

// The studio, made on the first call; null (the benchmark skipped) when
// the sample production does not play here.
Studio* TheStudio(benchmark::State& state) {
    static Studio studio;
    if (studio.ready) return &studio;
    state.SkipWithError("the sample production does not play here");
    return nullptr;
}

// What the last layout holds: that every panel was there.
void Laid(benchmark::State& state) {
    const ImDrawData* drawn = ImGui::GetDrawData();
    state.counters["windows"] = drawn ? drawn->CmdListsCount : 0;
    state.counters["vertices"] = drawn ? drawn->TotalVtxCount : 0;
}

void BM_PanelsLayout(benchmark::State& state) {
    Studio* ready = TheStudio(state);
    if (ready == nullptr) return;
    Studio& studio = *ready;
    for (auto _ : state) studio.panels->Layout();
    Laid(state);
}
BENCHMARK(BM_PanelsLayout)->Unit(benchmark::kMillisecond);

// The sample with a graph of `count` Float nodes more, the Outline's rows.
std::string WithManyNodes(const std::string& text, int count) {
    constexpr int kFirst = 100000;
    const size_t document = text.rfind("{\"node\": \"Document\"");
    const size_t graphs = text.find("\"graphs\": {\"connect\": [", document);
    if (document == std::string::npos || graphs == std::string::npos) return text;
    std::string nodes, members;
    for (int i = 0; i < count; ++i) {
        nodes += "{\"node\": \"Float\", \"id\": " + std::to_string(kFirst + i) + ", \"name\": \"value " +
                 std::to_string(i) + "\", \"value\": 0.5},\n";
        members += (i ? ", " : "") + std::to_string(kFirst + i);
    }
    const int graph = kFirst + count;
    nodes += "{\"node\": \"Graph\", \"id\": " + std::to_string(graph) + ", \"name\": \"many\", \"slots\": {\"nodes\": "
             "{\"connect\": [" + members + "]}}},\n";
    std::string out = text;
    const size_t list = out.find('[', graphs);
    out.insert(list + 1, std::to_string(graph) + ", ");
    out.insert(document, nodes);
    return out;
}

void BM_PanelsLayoutTenThousandNodes(benchmark::State& state) {
    Studio* ready = TheStudio(state);
    if (ready == nullptr) return;
    Studio& studio = *ready;
    const std::string sample = System::ReadFile("demo.lumo").value_or("");
    std::string error;
    if (!System::WriteFileAtomically("demo.lumo", WithManyNodes(sample, 10000), error) ||
        !studio.live->ReloadDocument()) {
        state.SkipWithError("the document of 10,000 nodes more does not play");
        return;
    }
    studio.studio->Select(kSpline);
    studio.session.DrawFrame(20.0f);
    studio.panels->Layout();  // indexes the nodes once
    for (auto _ : state) studio.panels->Layout();
    Laid(state);
    System::WriteFileAtomically("demo.lumo", sample, error);
    studio.live->ReloadDocument();
    studio.studio->Select(kSpline);
}
BENCHMARK(BM_PanelsLayoutTenThousandNodes)->Unit(benchmark::kMillisecond);

void BM_StudioEdit(benchmark::State& state) {
    Studio* ready = TheStudio(state);
    if (ready == nullptr) return;
    Studio& studio = *ready;
    double time = 12.0;
    uint32_t frame = 0;
    for (auto _ : state) {
        time = time > 20.0 ? 12.0 : time + 0.25;
        char line[160];
        std::snprintf(line, sizeof line,
                      R"({"cmd":"key","node":%d,"component":"base","index":1,"time":%g,"value":3.5})", kSpline, time);
        studio.studio->Perform(line, ++frame);
    }
    if (!studio.studio->CanUndo()) state.SkipWithError("the edit was not applied");
}
BENCHMARK(BM_StudioEdit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

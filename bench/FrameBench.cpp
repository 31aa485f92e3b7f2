// Frames per second of the sample production on the headless context
// (Mesa llvmpipe here): the whole frame as the player runs it, at the window
// size (1280 x 720, live targets) and at the video size (1920 x 1080), and
// the engine's own CPU work per frame with the driver's work left out
// (graph evaluation, uniform uploads and binding are timed without waiting
// for the GPU; run under callgrind for instruction counts).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/EngineContext.h"
#include "core/EngineEvents.h"
#include "core/System.h"
#include "loader/JSONDeserializer.h"
#include "platform/Window.h"
#include "render/OpenGLAPI.h"
#include "render/RenderTargets.h"
#include "shaders/StubLibrary.h"
#include "timeline/MovieNode.h"

namespace {

struct Production {
    std::unique_ptr<Platform::Window> window;
    std::unique_ptr<RenderTargets> targets;
    std::shared_ptr<Document> document;
    std::shared_ptr<MovieNode> movie;
    bool ready = false;

    explicit Production(bool video) {
        if (Platform::HasNoDisplay()) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        window = Platform::Window::Create(Platform::WindowMode::Headless);
        if (!window || !EngineStartup() || !TheOpenGLAPI->IsAvailable()) return;
        TheOpenGLAPI->ResetRenderState();
        LoadStubFolder(std::string(LUMO_SOURCE_DIR) + "/engine/main/");
        CreateBuiltinPasses();
        targets = std::make_unique<RenderTargets>(video ? Vec2{1920, 1080} : Vec2{1280, 720}, video);
        std::optional<std::string> text = System::ReadFile(std::string(LUMO_SOURCE_DIR) + "/demo/demo.lumo");
        if (!text) return;
        document = LoadDocument(text->c_str());
        if (!document) return;
        std::vector<NodePtr> nodes;
        document->CollectUpstream(nodes, true);
        for (const NodePtr& node : nodes) node->Evaluate();
        movie = std::dynamic_pointer_cast<MovieNode>(document->movie.GetNode());
        ready = movie != nullptr;
    }
    ~Production() {
        movie.reset();
        document.reset();
        targets.reset();
        if (TheOpenGLAPI) EngineShutdown();
    }

    void Frame(float t, bool wait) {
        FrameTimeEvent().Fire(t);
        movie->Render(*targets, t);
        targets->Present();
        if (wait) window->SwapBuffers();
    }
};

// One frame at each of the production's parts in turn (times in beats).
const float kTimes[] = {10.0f, 60.0f, 100.0f, 140.0f};

void Run(benchmark::State& state, bool video, bool wait) {
    Production production(video);
    if (!production.ready) {
        state.SkipWithError("no OpenGL 4.3 context or no sample production");
        return;
    }
    // The first frame of each part compiles what is compiled on first use.
    for (float t : kTimes) production.Frame(t, true);
    size_t i = 0;
    for (auto _ : state) {
        production.Frame(kTimes[i % 4] + 0.01f * static_cast<float>(i), wait);
        ++i;
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Frame1280x720(benchmark::State& state) { Run(state, false, true); }
void BM_Frame1920x1080(benchmark::State& state) { Run(state, true, true); }
// The engine's side of a frame: the GPU is not waited for, so the time is
// mostly graph evaluation, uniform uploads and state changes (the driver
// still records commands; llvmpipe rasterises on its own threads).
void BM_EngineCpuPerFrame(benchmark::State& state) { Run(state, false, false); }

BENCHMARK(BM_Frame1280x720)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Frame1920x1080)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_EngineCpuPerFrame)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();

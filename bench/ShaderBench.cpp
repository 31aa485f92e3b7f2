// Generating and compiling the engine's built-in passes on the headless
// context: the GLSL generation alone (ShaderBuilder over the library stubs),
// the compile and link of each generated program, and the whole of
// BuiltinPasses construction as the player does it at start-up.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "startup/EngineStartup.h"
#include "platform/Window.h"
#include "frame/BuiltinPasses.h"
#include "render/OpenGLAPI.h"
#include "shaders/GlobalUniforms.h"
#include "shaders/Pass.h"
#include "shaders/ShaderBuilder.h"
#include "shaders/StubLibrary.h"
#include "shaders/StubNode.h"

namespace {

const std::pair<const char*, const char*> kBuiltinStubs[] = {
    {"material/solid/shadowPass-vertex", "material/solid/shadowPass-fragment"},
    {"postprocess/fullscreen-vertex", "postprocess/gaussianblur-horizontal-first"},
    {"postprocess/fullscreen-vertex", "postprocess/gaussianblur-horizontal"},
    {"postprocess/fullscreen-vertex", "postprocess/gaussianblur-vertical"},
    {"postprocess/fullscreen-vertex", "postprocess/gaussianblur-blend-msaa"},
    {"postprocess/fullscreen-vertex", "postprocess/depth-of-field"},
};

// The engine on a headless context, with the library loaded, for the whole run.
class Engine {
public:
    static bool Up() {
        static Engine engine;
        return engine.ready;
    }
    ~Engine() {
        if (window) EngineShutdown();
    }

private:
    Engine() {
        if (Platform::HasNoDisplay()) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        // Mesa keeps compiled programs in an on-disk cache keyed by their
        // text: every compile after the first would measure a cache hit.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
        window = Platform::Window::Create(Platform::WindowMode::Headless);
        if (!window) return;
        EngineStartup();
        LoadStubFolder(LUMO_SOURCE_DIR "/engine/main/");
        ready = TheOpenGLAPI->IsAvailable() && TheStubLibrary->Contains("uber");
    }
    std::unique_ptr<Platform::Window> window;
    bool ready = false;
};

std::shared_ptr<StubNode> Find(const std::string& name) { return TheStubLibrary->Find(name); }

void GenerateBuiltinSources(benchmark::State& state) {
    if (!Engine::Up()) return state.SkipWithError("no headless OpenGL 4.3 context");
    for (auto _ : state) {
        for (const auto& [vertex, fragment] : kBuiltinStubs) {
            auto source = ShaderBuilder::FromStubs(Find(vertex), Find(fragment), Find);
            if (!source || source->fragmentSource.empty()) return state.SkipWithError("generation failed");
            benchmark::DoNotOptimize(source);
        }
    }
    state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(GenerateBuiltinSources)->Unit(benchmark::kMillisecond);

void CompileBuiltinProgram(benchmark::State& state) {
    if (!Engine::Up()) return state.SkipWithError("no headless OpenGL 4.3 context");
    const auto& [vertex, fragment] = kBuiltinStubs[state.range(0)];
    state.SetLabel(fragment);
    auto source = ShaderBuilder::FromStubs(Find(vertex), Find(fragment), Find);
    for (auto _ : state) {
        ShaderProgramPtr program = TheOpenGLAPI->CreateShaderFromSource(source->vertexSource, source->fragmentSource);
        if (!program) return state.SkipWithError("compile failed");
    }
}
BENCHMARK(CompileBuiltinProgram)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void ConstructBuiltinPasses(benchmark::State& state) {
    if (!Engine::Up()) return state.SkipWithError("no headless OpenGL 4.3 context");
    for (auto _ : state) {
        BuiltinPasses passes;
        GlobalValues values{};
        passes.shadowPass->Bind(values);  // the sixth program, compiled on first use
        if (!passes.shadowPass->HasProgram()) return state.SkipWithError("shadow pass failed");
    }
}
BENCHMARK(ConstructBuiltinPasses)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

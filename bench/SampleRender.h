// The sample production (demo/demo.lumo, or the document given) loaded into a
// movie renderer on a headless engine, as `lumo render` renders it, for the
// benchmarks that time its frames. Where that cannot be done the benchmark is skipped, saying why,
// and Ready() is false.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "tools/HeadlessEngine.h"
#include "tools/MovieRenderer.h"

class SampleRender {
public:
    SampleRender(benchmark::State& state, const std::string& stubFolder, int width, int height,
                 const std::string& document = LUMO_SOURCE_DIR "/demo/demo.lumo")
        : engine(stubFolder) {
        if (!engine.HasContext()) {
            state.SkipWithError("no OpenGL 4.3 context");
            return;
        }
        renderer = std::make_unique<MovieRenderer>(width, height);
        if (renderer->Load(document) != LoadOutcome::Loaded) {
            state.SkipWithError("cannot load the sample production");
            renderer.reset();
        }
    }
    bool Ready() const { return renderer != nullptr; }
    MovieRenderer& Renderer() { return *renderer; }

private:
    HeadlessEngine engine;
    std::unique_ptr<MovieRenderer> renderer;  // released before the engine
};

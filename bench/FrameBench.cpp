// Frames per second of the sample production on the headless context
// (Mesa llvmpipe here): the whole frame as the player runs it, at the window
// size (1280 x 720, live targets) and at the video size (1920 x 1080), and
// the engine's own CPU work per frame with the driver's work left out
// (graph evaluation, uniform uploads and binding are timed without waiting
// for the GPU; run under callgrind for instruction counts).
//
// `FrameBench --profile_frames=N` runs no benchmark: it renders N frames at
// one time in each part of the production, as the engine-CPU case does, for
// scripts/profile-frame.sh to count under callgrind (each part's counts go to
// a dump of their own, named after the part).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/SampleProduction.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS_AT(name) static_cast<void>(name)
#endif

namespace {

// One frame at each of the production's parts in turn (times in beats).
const float kTimes[] = {10.0f, 60.0f, 100.0f, 140.0f};

void Run(benchmark::State& state, bool video, bool wait) {
    SampleProduction production(video ? Vec2{1920, 1080} : Vec2{1280, 720}, video);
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

// The frames counted by scripts/profile-frame.sh. Everything before them
// (loading, shader compilation, the first frame of each part) runs without
// instrumentation when callgrind starts with --instr-atstart=no. Each part
// starts with a frame that waits for the GPU, so that llvmpipe has no earlier
// work queued, and goes to a dump of its own: callgrind keeps counting calls
// while it does not collect, so every frame is collected to keep the call
// counts with their frames. The size is small so that llvmpipe's
// rasterising, which callgrind runs on the same core as everything else,
// does not make the run long; the engine's work per frame does not depend
// on it.
constexpr float kProfileWidth = 320;
constexpr float kProfileHeight = 180;

int ProfileFrames(int frames) {
    SampleProduction production(Vec2{kProfileWidth, kProfileHeight}, false);
    if (!production.ready) {
        std::fprintf(stderr, "no OpenGL 4.3 context or no sample production\n");
        return 1;
    }
    for (float t : kTimes) production.Frame(t, true);
    CALLGRIND_START_INSTRUMENTATION;
    for (int part = 0; part < 4; ++part) {
        CALLGRIND_TOGGLE_COLLECT;
        production.Frame(kTimes[part], true);
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT("uncounted");
        for (int i = 0; i < frames; ++i) {
            CALLGRIND_TOGGLE_COLLECT;
            production.Frame(kTimes[part] + 0.01f * static_cast<float>(i + 1), false);
            CALLGRIND_TOGGLE_COLLECT;
        }
        const std::string name = "part " + std::to_string(part + 1) + " beat " + std::to_string(static_cast<int>(kTimes[part]));
        CALLGRIND_DUMP_STATS_AT(name.c_str());
    }
    std::printf("%d frames at beats %g %g %g %g\n", frames, kTimes[0], kTimes[1], kTimes[2], kTimes[3]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* flag = "--profile_frames=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return ProfileFrames(std::atoi(argv[i] + std::strlen(flag)));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

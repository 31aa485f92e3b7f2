// Frames per second of `lumo render` on the sample production at 480 x 270,
// 60 frames a second from beat 60 (its main part): rendering and reading
// each frame back without output, and the same with the frames encoded into
// an H.264 video with the music (the encoder on its own thread). Each
// iteration renders 120 frames; with the video it also starts and finishes
// a file of its own, so the encoder's start-up and its drain at the end are
// counted. The video should cost at most a tenth of the frame rate.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/SampleRender.h"
#include "platform/VideoWriter.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 270;
constexpr double kFps = 60.0;
constexpr int kFramesPerIteration = 120;
constexpr long kFirstFrame = 1600;  // beat 60 at 135 BPM

void Run(benchmark::State& state, bool video) {
    {
        SampleRender sample(state, std::string(LUMO_SOURCE_DIR) + "/engine/main/", kWidth, kHeight);
        if (!sample.Ready()) return;
        MovieRenderer& renderer = sample.Renderer();
        const std::string path = (std::filesystem::temp_directory_path() / "lumo-video-bench.mp4").string();
        Platform::VideoSettings settings;
        settings.width = kWidth;
        settings.height = kHeight;
        settings.fps = kFps;
        settings.music = std::string(LUMO_SOURCE_DIR) + "/demo/demo.mp3";
        const double beatsPerFrame = renderer.Tempo() / (60.0 * kFps);
        // The first frame of the part compiles what is compiled on first use.
        renderer.RenderFrame(static_cast<float>(kFirstFrame * beatsPerFrame));
        long n = kFirstFrame;
        for (auto _ : state) {
            Platform::VideoWriter writer;
            if (video && !writer.Open(path, settings)) {
                state.SkipWithError(writer.GetLastError().c_str());
                break;
            }
            for (int i = 0; i < kFramesPerIteration; ++i, ++n) {
                renderer.RenderFrame(static_cast<float>(static_cast<double>(n) * beatsPerFrame));
                if (video) writer.Write(renderer.Image().Pixels(), Platform::RowOrder::BottomFirst);
            }
            if (video && !writer.Finish()) {
                state.SkipWithError(writer.GetLastError().c_str());
                break;
            }
        }
        std::remove(path.c_str());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFramesPerIteration,
                                               benchmark::Counter::kIsRate);
}

void BM_RenderOnly480x270(benchmark::State& state) { Run(state, false); }
void BM_RenderToVideo480x270(benchmark::State& state) { Run(state, true); }

BENCHMARK(BM_RenderOnly480x270)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RenderToVideo480x270)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

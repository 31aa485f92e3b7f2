// The stub library against an earlier one: the same frames of the sample
// production rendered as `lumo render` renders them (960 x 540, video-mode
// targets, each frame read back), once with the library of the source tree
// and once with the library as it was at an earlier revision, and the ratio
// of their times for each part of the production.
//
// The earlier library (engine/main/) and the sample document of the same
// revision (demo/demo.lumo: its materials hold copies of library stubs) are
// copied out of git when the build is configured (the revision is the CMake
// variable LUMO_BENCH_STUBS_BEFORE; see bench/README.md). `--before=DIR`
// names another tree: DIR/engine/main/, with DIR/demo/demo.lumo when it has
// one (the source tree's document otherwise).
//
// Each benchmark brings the engine up with its library, loads the document,
// renders three frames before the part's first timed frame (what is
// compiled on first use is compiled there, and a feedback trail is built),
// then times kFrames frames in a row, one an iteration. The time is the
// wall time and the whole process's CPU time: llvmpipe rasterises on
// threads of its own, and on a machine shared with other work the CPU time
// is the steadier of the two. Runs of the same benchmark are repeated and
// interleaved at random with the others (Google Benchmark's
// --benchmark_repetitions and --benchmark_enable_random_interleaving, set
// here unless given), so that a drift of the machine's speed falls on both
// libraries alike; the ratios are taken between the medians.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/SampleRender.h"

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 540;
constexpr double kFps = 60.0;
constexpr int kWarmUpFrames = 3;
constexpr int kFrames = 5;

struct Part {
    const char* name;
    long frame;  // the first timed frame, at 60 frames a second
};

// One place in each part of the sample production: the terrain (beat 22.5),
// the cube field (beat 72), the feedback trail (beat 112) and the finale
// (beat 146.25).
const Part kParts[] = {{"terrain", 600}, {"cubes", 1920}, {"feedback", 2990}, {"finale", 3900}};

// A stub library and the sample document rendered with it.
struct Library {
    const char* name;
    std::string stubs;
    std::string document;
};

Library InTree(const char* name, const std::filesystem::path& root) {
    const std::filesystem::path document = root / "demo/demo.lumo";
    return {name, (root / "engine/main/").string(),
            std::filesystem::is_regular_file(document) ? document.string() : LUMO_SOURCE_DIR "/demo/demo.lumo"};
}

void RenderPart(benchmark::State& state, const Part& part, const Library& library) {
    if (!std::filesystem::is_regular_file(std::filesystem::path(library.stubs) / "uber.shader")) {
        state.SkipWithError(("no stub library in " + library.stubs).c_str());
        return;
    }
    SampleRender sample(state, library.stubs, kWidth, kHeight, library.document);
    if (!sample.Ready()) return;
    MovieRenderer& renderer = sample.Renderer();
    const double beatsPerFrame = renderer.Tempo() / (60.0 * kFps);
    auto beat = [beatsPerFrame](long frame) { return static_cast<float>(static_cast<double>(frame) * beatsPerFrame); };
    long frame = part.frame - kWarmUpFrames;
    for (; frame < part.frame; ++frame) renderer.RenderFrame(beat(frame));
    for (auto _ : state) {
        if (!renderer.RenderFrame(beat(frame++))) {
            state.SkipWithError("a frame was not read back");
            break;
        }
    }
}

// The console's report, and the median time per frame of each benchmark
// kept for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Times {
        double wall = 0;  // milliseconds per frame
        double cpu = 0;
    };
    std::map<std::string, Times> medians;

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (!median && !single) continue;
            const double scale = 1000.0 / static_cast<double>(run.iterations);  // seconds a run -> ms a frame
            medians[run.run_name.function_name] = {run.real_accumulated_time * scale,
                                                   run.cpu_accumulated_time * scale};
        }
    }
};

std::string Name(const Part& part, const Library& library) {
    return std::string("BM_") + part.name + "/" + library.name;
}

void PrintRatios(const RatioReporter& reporter, const std::vector<Library>& libraries) {
    std::printf("\nms a frame (median), before -> now, and how many times faster now is:\n");
    std::printf("%-10s %21s %8s %21s %8s\n", "part", "CPU (all threads)", "ratio", "wall", "ratio");
    for (const Part& part : kParts) {
        const auto before = reporter.medians.find(Name(part, libraries[0]));
        const auto now = reporter.medians.find(Name(part, libraries[1]));
        if (before == reporter.medians.end() || now == reporter.medians.end()) continue;
        const RatioReporter::Times& b = before->second;
        const RatioReporter::Times& n = now->second;
        std::printf("%-10s %9.1f -> %8.1f %7.2fx %9.1f -> %8.1f %7.2fx\n", part.name, b.cpu, n.cpu, b.cpu / n.cpu,
                    b.wall, n.wall, b.wall / n.wall);
    }
}

bool HasFlag(int argc, char** argv, const char* prefix) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Library> libraries = {InTree("before", LUMO_STUBS_BEFORE_DIR), InTree("now", LUMO_SOURCE_DIR)};
    // Our own option first; what is left goes to Google Benchmark, with
    // repetitions and interleaving unless they were given.
    std::vector<char*> args = {argv[0]};
    const char* const kBefore = "--before=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kBefore, std::strlen(kBefore)) == 0)
            libraries[0] = InTree("before", argv[i] + std::strlen(kBefore));
        else
            args.push_back(argv[i]);
    }
    std::string repetitions = "--benchmark_repetitions=3";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    if (!HasFlag(argc, argv, "--benchmark_repetitions")) args.push_back(repetitions.data());
    if (!HasFlag(argc, argv, "--benchmark_enable_random_interleaving")) args.push_back(interleave.data());
    if (!HasFlag(argc, argv, "--benchmark_report_aggregates_only")) args.push_back(aggregates.data());
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);

    for (const Part& part : kParts) {
        for (const Library& library : libraries) {
            benchmark::RegisterBenchmark(Name(part, library).c_str(),
                                         [part, library](benchmark::State& state) {
                                             RenderPart(state, part, library);
                                         })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(kFrames)
                ->MeasureProcessCPUTime()
                ->UseRealTime();
        }
    }
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    for (const Library& library : libraries)
        std::printf("%-7s %s with %s\n", (std::string(library.name) + ":").c_str(), library.stubs.c_str(),
                    library.document.c_str());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter, libraries);
    benchmark::Shutdown();
    return 0;
}

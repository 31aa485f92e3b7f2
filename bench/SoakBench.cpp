// Memory over a long run: renders 100,000 frames of the tests' own small
// production (tests/app/production/make_production.py, its 7 frames over and
// over) at 64 x 36 as `lumo render` renders them (video-mode targets, every
// frame read back), and samples the resident memory (/proc/self/statm) every
// 1,000 frames. It must stay flat: the counters are the slope of a
// least-squares line through the samples after the first (bytes per 1,000
// frames), the resident memory at the first and the last sample, and the
// largest rise over the first.
//
// It takes several minutes: a program of its own, not run by the tests.
// `SoakBench --soak_frames=N` renders N frames instead (a multiple of 1,000
// gives whole samples).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/HeadlessEngine.h"
#include "tools/MovieRenderer.h"

namespace {

long gFrames = 100000;
constexpr long kSampleEvery = 1000;
constexpr int kSize[2] = {64, 36};
constexpr int kProductionFrames = 7;  // at 60 frames per time unit
constexpr float kFrameTime = 1.0f / 60.0f;

// Resident memory in bytes, from /proc/self/statm (its second field, in pages).
double ResidentBytes() {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0.0;
    long size = 0, resident = 0;
    const int got = std::fscanf(statm, "%ld %ld", &size, &resident);
    std::fclose(statm);
    return got == 2 ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) : 0.0;
}

// The slope of the least-squares line through (x, y).
double Slope(const std::vector<double>& x, const std::vector<double>& y) {
    const double n = static_cast<double>(x.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    const double d = n * sxx - sx * sx;
    return d == 0.0 ? 0.0 : (n * sxy - sx * sy) / d;
}

void BM_Soak(benchmark::State& state) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("lumo-soak-" + std::to_string(getpid()));
    const std::string script = std::string(LUMO_SOURCE_DIR) + "/tests/app/production/make_production.py";
    if (std::system(("python3 '" + script + "' '" + folder.string() + "' >/dev/null").c_str()) != 0) {
        state.SkipWithError("cannot write the tests' production (python3)");
        return;
    }
    HeadlessEngine engine(std::string(LUMO_SOURCE_DIR) + "/engine/main/");
    if (!engine.HasContext()) {
        state.SkipWithError("no OpenGL 4.3 context");
        return;
    }
    std::vector<double> at;
    std::vector<double> resident;
    {
        MovieRenderer renderer(kSize[0], kSize[1]);
        if (renderer.Load((folder / "demo.lumo").string()) != LoadOutcome::Loaded) {
            state.SkipWithError("cannot load the tests' production");
            return;
        }
        for (auto _ : state) {
            for (long n = 0; n < gFrames; ++n) {
                if (!renderer.RenderFrame(static_cast<float>(n % kProductionFrames) * kFrameTime)) {
                    state.SkipWithError("a frame could not be read back");
                    break;
                }
                if ((n + 1) % kSampleEvery == 0) {
                    at.push_back(static_cast<double>(n + 1));
                    resident.push_back(ResidentBytes());
                    // Each sample as it is taken, so that a run stopped early
                    // still tells how the memory went.
                    std::fprintf(stderr, "frame %ld: %.2f MB\n", n + 1, resident.back() / 1048576.0);
                    std::fflush(stderr);
                }
            }
        }
    }
    std::filesystem::remove_all(folder);
    if (resident.size() < 3) return;
    // The first sample holds what the first frames set up once.
    const std::vector<double> x(at.begin() + 1, at.end());
    const std::vector<double> y(resident.begin() + 1, resident.end());
    double highest = y.front();
    for (double r : y) highest = std::max(highest, r);
    state.counters["slope_bytes_per_1000_frames"] = Slope(x, y) * kSampleEvery;
    state.counters["rss_first_MB"] = resident.front() / 1048576.0;
    state.counters["rss_last_MB"] = resident.back() / 1048576.0;
    state.counters["rise_MB"] = (highest - y.front()) / 1048576.0;
    state.counters["frames"] = static_cast<double>(gFrames);
    std::fprintf(stderr, "resident memory every %ld frames (MB):", kSampleEvery);
    for (size_t i = 0; i < resident.size(); ++i)
        std::fprintf(stderr, "%s%.2f", i % 10 == 0 ? "\n  " : " ", resident[i] / 1048576.0);
    std::fprintf(stderr, "\n");
}

BENCHMARK(BM_Soak)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    const char* flag = "--soak_frames=";
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) {
            gFrames = std::max(1L, std::atol(argv[i] + std::strlen(flag)));
        } else {
            rest.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

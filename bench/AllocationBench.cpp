// Heap allocations per frame in steady playback of the sample production
// (demo/demo.lumo), counted by this program's own global operator new: the
// frame loop is meant to allocate nothing once every part of the production
// has been shown once (programs are built and meshes made on first use).
//
// One case per part of the production: after a warm-up that plays the whole
// production once at one frame a beat and the first half second of each
// part, half a second of the part, from its second second on, is played at
// 60 frames a second (the player's live rate at the production's tempo);
// the counters are the allocations and bytes per frame.
// The allocations counted are C++ ones on any thread (ours, the standard
// library's, the driver's C++ parts); the driver's malloc calls are not.
//
// `AllocationBench --trace_allocations=N` runs no benchmark: it plays the
// warm-up, then N frames of each part, and prints a stack for every
// allocation made in those frames, to find where they come from (build with
// RelWithDebInfo; the frames are resolved with addr2line when it is there).
#include <benchmark/benchmark.h>
#include <execinfo.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "bench/SampleProduction.h"

// The replacements below pair operator new with malloc and operator delete
// with free; GCC sees free on a pointer from operator new where it inlines
// them into one caller and warns.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<long long> allocations{0};
std::atomic<long long> allocatedBytes{0};
// Tracing: stacks are printed while `tracing` is set, never from inside the
// printing itself (backtrace may allocate on its first call).
std::atomic<bool> tracing{false};
thread_local bool inTrace = false;

void Trace(std::size_t size) {
    if (!tracing.load(std::memory_order_relaxed) || inTrace) return;
    inTrace = true;
    void* frames[24];
    const int depth = backtrace(frames, 24);
    std::fprintf(stderr, "--- allocation of %zu bytes\n", size);
    backtrace_symbols_fd(frames, depth, 2);
    inTrace = false;
}

void* Allocate(std::size_t size, std::size_t alignment = 0) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    allocatedBytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
    Trace(size);
    if (size == 0) size = 1;
    void* p = nullptr;
    if (alignment > alignof(std::max_align_t)) {
        if (posix_memalign(&p, alignment, size) != 0) p = nullptr;
    } else {
        p = std::malloc(size);
    }
    return p;
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    if (void* p = Allocate(size, static_cast<std::size_t>(alignment))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    if (void* p = Allocate(size, static_cast<std::size_t>(alignment))) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

// Small frames: the count does not depend on the size.
constexpr float kWidth = 64;
constexpr float kHeight = 36;
constexpr int kFramesPerSecond = 60;
// Frames measured in each part, from its second second on.
constexpr int kMeasured = 30;
// A time in each part of the production (beats), and the warm-up's step.
const float kParts[] = {10.0f, 60.0f, 100.0f, 140.0f};
constexpr float kWarmUpStep = 1.0f;

// The sample production with everything built on first use built: every
// beat shown once, and the first second of each part measured.
struct WarmProduction : SampleProduction {
    float beatsPerFrame = 0.0f;

    WarmProduction() : SampleProduction(Vec2{kWidth, kHeight}, false) {
        if (!ready) return;
        beatsPerFrame = bpm / (60.0f * kFramesPerSecond);
        for (float t = 0.0f; t <= movie->GetLength(); t += kWarmUpStep) Frame(t);
        for (float part : kParts)
            for (int i = 0; i < kMeasured; ++i) Frame(part + beatsPerFrame * static_cast<float>(i));
    }
    void Frame(float t) { SampleProduction::Frame(t, true); }
};

WarmProduction& TheProduction() {
    static WarmProduction production;
    return production;
}

void BM_AllocationsPerFrame(benchmark::State& state) {
    WarmProduction& production = TheProduction();
    if (!production.ready) {
        state.SkipWithError("no OpenGL 4.3 context or no sample production");
        return;
    }
    const float start = kParts[state.range(0)];
    long long frames = 0;
    long long counted = 0;
    long long bytes = 0;
    for (auto _ : state) {
        const long long before = allocations.load();
        const long long bytesBefore = allocatedBytes.load();
        for (int i = kFramesPerSecond; i < kFramesPerSecond + kMeasured; ++i)
            production.Frame(start + production.beatsPerFrame * static_cast<float>(i));
        counted += allocations.load() - before;
        bytes += allocatedBytes.load() - bytesBefore;
        frames += kMeasured;
    }
    state.counters["allocs_per_frame"] = static_cast<double>(counted) / static_cast<double>(frames);
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(frames);
    state.SetLabel("beat " + std::to_string(static_cast<int>(start)));
}

BENCHMARK(BM_AllocationsPerFrame)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int TraceAllocations(int frames) {
    WarmProduction& production = TheProduction();
    if (!production.ready) {
        std::fprintf(stderr, "no OpenGL 4.3 context or no sample production\n");
        return 1;
    }
    // backtrace loads its unwinder on the first call: before tracing.
    void* warm[1];
    backtrace(warm, 1);
    for (float part : kParts) {
        std::fprintf(stderr, "=== beat %g, %d frames\n", static_cast<double>(part), frames);
        const long long before = allocations.load();
        tracing = true;
        for (int i = 0; i < frames; ++i)
            production.Frame(part + production.beatsPerFrame * static_cast<float>(kFramesPerSecond + i));
        tracing = false;
        std::fprintf(stderr, "=== %lld allocations\n", allocations.load() - before);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* flag = "--trace_allocations=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0)
            return TraceAllocations(std::atoi(argv[i] + std::strlen(flag)));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

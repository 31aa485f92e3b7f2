// Spline evaluation during sequential playback: a long base curve with the
// noise, beat-spike and quantizer layers switched on, sampled at 60 frames
// per time unit. Reports the time per evaluation.
#include <benchmark/benchmark.h>

#include <memory>

#include "nodes/animation/FloatSplineNode.h"
#include "nodes/animation/TimeNodes.h"

namespace {

constexpr int kBaseKeys = 1000;
constexpr float kKeySpacing = 0.25f;
constexpr float kFrameStep = 1.0f / 60.0f;
constexpr float kCurveEnd = kBaseKeys * kKeySpacing;

// A small deterministic generator for key values.
float NextValue(unsigned& state) {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
}

void AddKey(FloatSplineNode& spline, int component, float time, float value, bool linear) {
    int index = spline.AddKey(component, time, value);
    spline.SetAutoTangent(component, index, true);
    spline.SetBreakpoint(component, index, false);
    spline.SetLinear(component, index, linear);
}

std::shared_ptr<FloatSplineNode> MakeSpline() {
    auto spline = std::make_shared<FloatSplineNode>();
    unsigned state = 12345;
    for (int i = 0; i < kBaseKeys; ++i) {
        AddKey(*spline, FloatSplineNode::kBase, i * kKeySpacing, NextValue(state), i % 7 == 0);
    }
    for (int i = 0; i <= 50; ++i) {
        const float t = i * kCurveEnd / 50;
        AddKey(*spline, FloatSplineNode::kNoise, t, 0.1f + 0.05f * NextValue(state), false);
        AddKey(*spline, FloatSplineNode::kBeatSpikeFrequency, t, i % 2 ? 1.0f : 0.5f, true);
        AddKey(*spline, FloatSplineNode::kBeatSpikeIntensity, t, 1.0f + NextValue(state), false);
    }
    for (int i = 0; i < 200; ++i) {
        AddKey(*spline, FloatSplineNode::kBeatQuantizer, i * kCurveEnd / 200, NextValue(state), false);
    }
    spline->noiseEnabled.Default().SetValue(1);
    spline->beatSpikeEnabled.Default().SetValue(1);
    spline->beatSpikeEasing.Default().SetValue(2);
    spline->quantizerFreq.Default().SetValue(0.5f);
    return spline;
}

// Time goes forward one frame per evaluation and starts over after the last key.
float NextFrame(float t) {
    t += kFrameStep;
    return t > kCurveEnd + 1 ? 0.0f : t;
}

// As a scene drives it: set the clip time on the private time node, then read
// the value (marks the spline dirty, pull evaluation, the curve with all layers).
void BM_SplinePlaybackGetValue(benchmark::State& state) {
    auto spline = MakeSpline();
    float t = 0;
    for (auto _ : state) {
        t = NextFrame(t);
        spline->timeNode->SetValue(t);
        benchmark::DoNotOptimize(*static_cast<const float*>(spline->GetValue()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SplinePlaybackGetValue);

// The curve with all layers, without the node protocol.
void BM_SplinePlaybackEvaluate(benchmark::State& state) {
    auto spline = MakeSpline();
    float t = 0;
    for (auto _ : state) {
        t = NextFrame(t);
        benchmark::DoNotOptimize(spline->Evaluate(t));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SplinePlaybackEvaluate);

// The base curve alone: the cached key search and the Hermite segment.
void BM_SplinePlaybackBaseComponent(benchmark::State& state) {
    auto spline = MakeSpline();
    SplineComponent& base = spline->components[FloatSplineNode::kBase];
    float t = 0;
    for (auto _ : state) {
        t = NextFrame(t);
        benchmark::DoNotOptimize(base.Evaluate(t));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SplinePlaybackBaseComponent);

}  // namespace

BENCHMARK_MAIN();

// Loading a generated document of 100,000 nodes, next to RapidJSON's bare
// parse of the same text. The aim is a load within two times the parse;
// building the nodes and slots and delivering their connection messages is
// what costs beyond it.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "loader/JSONDeserializer.h"
#include "startup/EngineStartup.h"

namespace {

// A production-like document: groups of a spline driving a multiply-add and
// a vector, constants feeding them, all held by one graph.
std::string MakeDocument(int nodeCount) {
    std::string text = R"({"nodes": [
{"node": "Document", "id": 1, "slots": {"graphs": {"connect": [2]}, "properties": {"connect": 3}}},
{"node": "Properties", "id": 3, "slots": {"BPM": {"default": 135}}},
)";
    std::string graphIds;
    int id = 10;
    int made = 3;
    while (made + 4 <= nodeCount) {
        const int spline = id, constant = id + 1, madd = id + 2, vector = id + 3;
        text += R"({"node": "Float Spline", "id": )" + std::to_string(spline) + R"(, "name": "curve)" +
                std::to_string(spline) + R"(", "position": {"x": 10, "y": 20}, "base": [
  {"time": 0, "value": 0, "autotangent": true, "breakpoint": false, "linear": false},
  {"time": 4, "value": 1, "autotangent": true, "breakpoint": false, "linear": false},
  {"time": 8, "value": 0.5, "autotangent": true, "breakpoint": false, "linear": true}],
 "slots": {"Beat spike enabled": {"default": 0}}},
{"node": "Float", "id": )" + std::to_string(constant) + R"(, "value": 2.5},
{"node": "MAdd", "id": )" + std::to_string(madd) + R"(, "slots": {"A": {"connect": )" + std::to_string(spline) +
                R"(, "default": 1}, "B": {"connect": )" + std::to_string(constant) + R"(, "default": 1}, "C": {"default": 0.25}}},
{"node": "Floats To Vec3", "id": )" + std::to_string(vector) + R"(, "slots": {"X": {"connect": )" +
                std::to_string(madd) + R"(, "default": 0}, "Y": {"default": 0.5}, "Z": {"connect": )" +
                std::to_string(spline) + R"(, "default": 0}}},
)";
        for (int k = 0; k < 4; ++k) graphIds += std::to_string(id + k) + ",";
        id += 4;
        made += 4;
    }
    graphIds.pop_back();
    text += R"({"node": "Graph", "id": 2, "slots": {"nodes": {"connect": [)" + graphIds + "]}}}\n]}";
    return text;
}

const std::string& Document100k() {
    // The loader finds classes by name; the engine start-up registers them.
    static const std::string text = (RegisterNodeClasses(), MakeDocument(100000));
    return text;
}

// RapidJSON's bare parse: the DOM, read iteratively, then released.
void ParseBare(const std::string& text) {
    rapidjson::Document json;
    json.Parse<rapidjson::kParseIterativeFlag>(text.c_str());
    benchmark::DoNotOptimize(json.IsObject());
}

void BM_RapidJsonParse(benchmark::State& state) {
    const std::string& text = Document100k();
    for (auto _ : state) ParseBare(text);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_RapidJsonParse)->Unit(benchmark::kMillisecond);

void BM_LoadDocument(benchmark::State& state) {
    const std::string& text = Document100k();
    for (auto _ : state) {
        auto document = LoadDocument(text.c_str());
        benchmark::DoNotOptimize(document.get());
        state.PauseTiming();
        document.reset();  // teardown is measured apart
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LoadDocument)->Unit(benchmark::kMillisecond);

void BM_ReleaseDocument(benchmark::State& state) {
    const std::string& text = Document100k();
    for (auto _ : state) {
        state.PauseTiming();
        auto document = LoadDocument(text.c_str());
        state.ResumeTiming();
        document.reset();
    }
}
BENCHMARK(BM_ReleaseDocument)->Unit(benchmark::kMillisecond);

// The aim itself: each iteration parses, then loads, back to back, so both
// run on the machine as it is at that moment; a shared machine whose speed
// drifts from one second to the next moves both alike. Reports the median
// of the iterations' ratios (load time / parse time) as "ratio".
void BM_LoadToParseRatio(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const std::string& text = Document100k();
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto start = Clock::now();
        ParseBare(text);
        const auto parsed = Clock::now();
        auto document = LoadDocument(text.c_str());
        benchmark::DoNotOptimize(document.get());
        const auto loaded = Clock::now();
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
        ratios.push_back(std::chrono::duration<double>(loaded - parsed).count() /
                         std::chrono::duration<double>(parsed - start).count());
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
}
BENCHMARK(BM_LoadToParseRatio)->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace

BENCHMARK_MAIN();

// Writing an edit back to the sample production's document (561 KB): what
// an editor does for every change the author makes, on the text as it is.
// BM_EditAndWrite is the whole of it (the edit, the editor's fresh reading
// of the text, the atomic write); the target is under 20 ms. BM_Edit is the
// edit without the write, BM_Undo an undo.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/PartialFile.h"
#include "core/System.h"
#include "loader/DocumentEditor.h"

namespace {

const std::string& SampleText() {
    static const std::string text = System::ReadFile(LUMO_SOURCE_DIR "/demo/demo.lumo").value_or("");
    return text;
}

// The sample's "Solid Material" "ground" (id 7): its specular, a number
// written in the document, and a spline's key.
constexpr int kMaterial = 7;
constexpr int kSpline = 14;

void BM_Edit(benchmark::State& state) {
    DocumentEditor editor(SampleText());
    double value = 0.1;
    for (auto _ : state) {
        value = value > 0.9 ? 0.1 : value + 0.01;
        benchmark::DoNotOptimize(editor.SetDefault(kMaterial, "specular", DocumentValue::Number(value)).applied);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(SampleText().size()));
}
BENCHMARK(BM_Edit)->Unit(benchmark::kMillisecond);

void BM_EditAndWrite(benchmark::State& state) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("lumo-edit-bench-" + std::to_string(getpid()) + ".lumo")).string();
    DocumentEditor editor(SampleText());
    double time = 12.0;
    std::string error;
    for (auto _ : state) {
        time = time > 20.0 ? 12.0 : time + 0.25;
        if (!editor.MoveKey(kSpline, 0, 1, {time, 3.5}).applied ||
            !System::WriteFileAtomically(path, editor.Text(), error)) {
            state.SkipWithError(error.empty() ? "the edit was refused" : error.c_str());
            break;
        }
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_EditAndWrite)->Unit(benchmark::kMillisecond);

void BM_Undo(benchmark::State& state) {
    DocumentEditor editor(SampleText());
    for (auto _ : state) {
        state.PauseTiming();
        editor.SetName(kMaterial, "ground " + std::to_string(state.iterations()));
        state.ResumeTiming();
        benchmark::DoNotOptimize(editor.Undo());
    }
}
BENCHMARK(BM_Undo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

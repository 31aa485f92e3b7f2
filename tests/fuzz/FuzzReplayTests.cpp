// Replays every fuzz target over its seed corpus and its kept findings
// (tests/fuzz/corpus/<target>/, tests/fuzz/regressions/<target>/), so that
// a fixed crash, hang or leak stays fixed in the ordinary test run and its
// sanitizer build. scripts/fuzz.sh runs the same targets under libFuzzer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzTarget.h"
#include "tests/support/FileBytes.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    if (!fs::is_directory(folder)) return files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

class FuzzReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzReplay, CorpusAndRegressionsRunClean) {
    const std::string& name = GetParam();
    const FuzzEntry entry = FuzzTargets().at(name);
    const fs::path root = fs::path(LUMO_SOURCE_DIR) / "tests" / "fuzz";
    const std::vector<fs::path> corpus = FilesIn(root / "corpus" / name);
    EXPECT_FALSE(corpus.empty()) << "no seed corpus in " << (root / "corpus" / name);
    std::vector<fs::path> files = corpus;
    const std::vector<fs::path> regressions = FilesIn(root / "regressions" / name);
    files.insert(files.end(), regressions.begin(), regressions.end());
    double slowest = 0.0;
    std::string slowestFile;
    for (const fs::path& file : files) {
        const std::string text = FileBytes(file);
        const std::vector<uint8_t> bytes(text.begin(), text.end());
        // Named before it runs: a crash ends the program.
        std::fprintf(stderr, "%s: %s\n", name.c_str(), file.c_str());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(entry(bytes.data(), bytes.size()), 0) << file;
        // A figure, not a verdict: an input that hangs again is stopped by
        // the test's time limit, and its name is the last one printed.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds > slowest) {
            slowest = seconds;
            slowestFile = file.filename().string();
        }
    }
    std::fprintf(stderr, "%s: %zu inputs, the slowest %s in %.3f s\n", name.c_str(), files.size(),
                 slowestFile.c_str(), slowest);
}

std::vector<std::string> TargetNames() {
    std::vector<std::string> names;
    for (const auto& [name, entry] : FuzzTargets()) names.push_back(name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(TargetNames()),
                         [](const ::testing::TestParamInfo<std::string>& target) { return target.param; });

}  // namespace

#include "cli/ProfileTrace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "core/PartialFile.h"

namespace {

using Clock = FrameProfiler::Clock;
using Event = FrameProfiler::Event;

constexpr int kCpuThread = 1;
constexpr int kGpuThread = 2;
// How many of the costliest spans the summary names.
constexpr size_t kSummaryLines = 6;
constexpr double kPercent = 100.0;

const char* KindName(SpanKind kind) {
    switch (kind) {
        case SpanKind::Frame: return "frame";
        case SpanKind::Stage: return "stage";
        case SpanKind::Pass: return "pass";
        case SpanKind::Transfer: return "transfer";
    }
    return "span";
}

// A JSON string's contents.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

// The clock the stages and passes were timed on.
Clock DrawClock(const FrameProfiler& profiler) { return profiler.UsesGpuTime() ? Clock::Gpu : Clock::Cpu; }

}  // namespace

bool WriteProfileTrace(const std::string& path, const FrameProfiler& profiler, std::string& error) {
    const std::string partial = System::PartialPath(path);
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool gpu = profiler.UsesGpuTime();
    // One event a line, the separator before each but the first.
    const char* separator = "";
    const auto line = [&](const std::string& text) {
        std::fprintf(file, "%s%s", separator, text.c_str());
        separator = ",\n";
    };
    const auto thread = [&](int tid, const char* name) {
        line("{\"name\": \"thread_name\", \"ph\": \"M\", \"pid\": 1, \"tid\": " + std::to_string(tid) +
             ", \"args\": {\"name\": \"" + name + "\"}}");
    };
    std::fprintf(file, "{\"traceEvents\": [\n");
    line("{\"name\": \"process_name\", \"ph\": \"M\", \"pid\": 1, \"args\": {\"name\": \"lumo render\"}}");
    thread(kCpuThread, "CPU");
    if (gpu) thread(kGpuThread, "GPU (timer queries)");
    for (const Event& event : profiler.Events()) {
        const bool onGpu = event.clock == Clock::Gpu;
        // With GPU time, the CPU thread keeps only the frames and transfers.
        if (gpu && !onGpu && (event.kind == SpanKind::Stage || event.kind == SpanKind::Pass)) continue;
        char timing[160];
        std::snprintf(timing, sizeof timing, "\"ts\": %.3f, \"dur\": %.3f, \"pid\": 1, \"tid\": %d", event.start,
                      std::max(0.0, event.duration), onGpu ? kGpuThread : kCpuThread);
        line("{\"name\": \"" + Escaped(event.name) + "\", \"cat\": \"" + KindName(event.kind) +
             "\", \"ph\": \"X\", " + timing + ", \"args\": {\"clock\": \"" + (onGpu ? "gpu" : "cpu") +
             "\", \"draws\": " + std::to_string(event.draws) + ", \"instances\": " +
             std::to_string(event.instances) + "}}");
    }
    std::fprintf(file,
                 "\n],\n\"displayTimeUnit\": \"ms\",\n\"otherData\": {\"clock\": \"%s\", \"timing\": \"%s\"}}\n",
                 gpu ? "gpu" : "cpu",
                 gpu ? "clips, stages and passes in GPU time from timer queries (thread GPU); frames, read-back and "
                       "encoding in CPU time (thread CPU)"
                     : "no timer queries: every span in CPU time (the time to issue the draws, not to run them)");
    const bool written = std::ferror(file) == 0;
    if (std::fclose(file) != 0 || !written) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(partial.c_str());
        return false;
    }
    return System::CommitPartialFile(path, error);
}

void PrintProfileSummary(const FrameProfiler& profiler, std::FILE* out) {
    const Clock drawClock = DrawClock(profiler);
    // Self time per (kind, name): each span less the spans directly in it.
    std::map<std::pair<SpanKind, std::string>, double> self;
    double frameTime = 0.0;
    double cpuFrameTime = 0.0;
    size_t frames = 0;
    std::map<std::string, double> transfers;
    std::vector<std::pair<SpanKind, std::string>> parents;  // by depth
    for (const Event& event : profiler.Events()) {
        if (event.clock == Clock::Cpu && event.kind == SpanKind::Frame) {
            cpuFrameTime += event.duration;
            ++frames;
        }
        if (event.clock == Clock::Cpu && event.kind == SpanKind::Transfer) transfers[event.name] += event.duration;
        if (event.clock != drawClock || event.kind == SpanKind::Transfer) continue;
        if (event.kind == SpanKind::Frame) frameTime += event.duration;
        parents.resize(static_cast<size_t>(event.depth));
        if (!parents.empty()) self[parents.back()] -= event.duration;
        const std::pair<SpanKind, std::string> key{event.kind, event.name};
        self[key] += event.duration;
        parents.push_back(key);
    }
    if (frames == 0 || !(frameTime > 0.0)) {
        std::fprintf(out, "profile: no frames\n");
        return;
    }
    std::vector<std::pair<double, std::pair<SpanKind, std::string>>> ranked;
    for (const auto& [key, time] : self) {
        if (key.first != SpanKind::Frame) ranked.push_back({time, key});
    }
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::fprintf(out, "profile: %zu %s, %s; the largest shares of the frames' %s time:\n", frames,
                 frames == 1 ? "frame" : "frames",
                 drawClock == Clock::Gpu ? "passes timed by the GPU (timer queries)"
                                         : "everything timed on the CPU (no timer queries)",
                 drawClock == Clock::Gpu ? "GPU" : "CPU");
    for (size_t i = 0; i < ranked.size() && i < kSummaryLines; ++i) {
        std::fprintf(out, "  %5.1f %%  %.2f ms a frame  %s (%s)\n", kPercent * ranked[i].first / frameTime,
                     ranked[i].first / 1000.0 / static_cast<double>(frames), ranked[i].second.second.c_str(),
                     KindName(ranked[i].second.first));
    }
    if (!transfers.empty() && cpuFrameTime > 0.0) {
        std::fprintf(out, "  of the frames' CPU time:");
        const char* separator = " ";
        for (const auto& [name, time] : transfers) {
            std::fprintf(out, "%s%s %.1f %%", separator, name.c_str(), kPercent * time / cpuFrameTime);
            separator = ", ";
        }
        std::fprintf(out, "\n");
    }
}

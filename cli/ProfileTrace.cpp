/*
 * Writes a frame profiler's spans to a JSON trace file and prints a summary of where frame time
 * went. Open writes into the partial path: the opening bracket, metadata naming a CPU thread and,
 * with GPU time, a GPU thread. It then registers Frame with the profiler, so each finished frame
 * is appended and written out unbuffered. Finish closes the array and commits the file, or removes
 * it if a write or the close failed. PrintProfileSummary reads the profiler's whole event list
 * afterwards. It computes self time per kind and name on the draw clock, and each transfer's share
 * of CPU frame time.
 */
#include "cli/ProfileTrace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "core/JsonWriter.h"
#include "core/PartialFile.h"

namespace {

using Clock = FrameProfiler::Clock;
using ProfiledSpan = FrameProfiler::Event;

// Trace thread ids; pid is always 1.
constexpr int kCpuThread = 1;
constexpr int kGpuThread = 2;
// How many of the costliest spans the summary names.
constexpr size_t kSummaryLines = 6;
constexpr double kPercent = 100.0;
// Microseconds to the nanosecond.
constexpr int kTraceDecimals = 3;

// The event's category in the trace and its label in the summary; "span" covers any other kind.
const char* KindName(SpanKind kind) {
    switch (kind) {
        case SpanKind::Frame: return "frame";
        case SpanKind::Stage: return "stage";
        case SpanKind::Pass: return "pass";
        case SpanKind::Transfer: return "transfer";
    }
    return "span";
}

// The clock the stages and passes were timed on.
Clock DrawClock(const FrameProfiler& profiler) { return profiler.UsesGpuTime() ? Clock::Gpu : Clock::Cpu; }

}  // namespace

ProfileTraceWriter::~ProfileTraceWriter() {
    // Left as it is: the trace of the frames finished.
    if (file != nullptr) std::fclose(file);
}

bool ProfileTraceWriter::Open(const std::string& tracePath, FrameProfiler& profiler, std::string& error) {
    path = tracePath;
    // Written under System::PartialPath(path) until Finish commits it to path.
    file = std::fopen(System::PartialPath(path).c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // Unbuffered: each frame goes out in one write, so that a render killed
    // at any moment leaves whole events.
    std::setvbuf(file, nullptr, _IONBF, 0);
    // Read once: it decides whether a GPU thread is named and which CPU spans Frame drops.
    gpu = profiler.UsesGpuTime();
    const auto metadata = [&](const char* kind, int tid, const char* name) {
        JsonWriter json;
        json.BeginObject().Key("name").String(kind).Key("ph").String("M").Key("pid").Int(1);
        // With tid 0 the entry is process metadata and gets no tid.
        if (tid > 0) json.Key("tid").Int(tid);
        json.Key("args").BeginObject().Key("name").String(name).EndObject().EndObject();
        Item(json.Text());
    };
    // The first Flush writes "[" and then the metadata, one entry a line.
    pending.push_back('[');  // (pending is empty)
    metadata("process_name", 0, gpu ? "lumo render (passes in GPU time)" : "lumo render (everything in CPU time)");
    metadata("thread_name", kCpuThread, "CPU");
    if (gpu) metadata("thread_name", kGpuThread, "GPU (timer queries)");
    Flush();
    // The callback captures this, so the writer must outlive the profiler's use of it.
    profiler.OnFrame([this](const std::vector<FrameProfiler::Event>& events) { Frame(events); });
    // False when the metadata write failed; the callback is registered either way.
    return !failed;
}

void ProfileTraceWriter::Flush() {
    // Nothing is written after the first failure, and savedErrno keeps that failure's errno for
    // Finish.
    if (file == nullptr || failed || pending.empty()) return;
    if (std::fwrite(pending.data(), 1, pending.size(), file) != pending.size()) {
        failed = true;
        savedErrno = errno;
    }
    pending.clear();
}

void ProfileTraceWriter::Item(const std::string& text) {
    // One a line, the separator before each but the first: the file ends
    // in a whole event whenever it is read.
    pending += items++ == 0 ? "\n" : ",\n";
    pending += text;
}

void ProfileTraceWriter::Frame(const std::vector<FrameProfiler::Event>& events) {
    for (const ProfiledSpan& event : events) {
        const bool onGpu = event.clock == Clock::Gpu;
        // With GPU time, the CPU thread keeps only the frames and transfers.
        if (gpu && !onGpu && (event.kind == SpanKind::Stage || event.kind == SpanKind::Pass)) continue;
        JsonWriter json;
        json.BeginObject().Key("name").String(event.name).Key("cat").String(KindName(event.kind));
        json.Key("ph").String("X").Key("ts").Number(event.start, kTraceDecimals);
        // A negative duration is written as 0.
        json.Key("dur").Number(std::max(0.0, event.duration), kTraceDecimals);
        json.Key("pid").Int(1).Key("tid").Int(onGpu ? kGpuThread : kCpuThread);
        json.Key("args").BeginObject().Key("clock").String(onGpu ? "gpu" : "cpu");
        json.Key("draws").Int(event.draws).Key("instances").Int(event.instances).EndObject().EndObject();
        Item(json.Text());
    }
    // With the system, in one write, after each frame.
    Flush();
}

bool ProfileTraceWriter::Finish(std::string& error) {
    if (file == nullptr) return false;
    // With no items the file reads "[\n]\n".
    pending += "\n]\n";
    Flush();
    const bool closed = std::fclose(file) == 0;
    // An earlier write error's errno takes precedence over the close's.
    if (!closed && !failed) savedErrno = errno;
    file = nullptr;
    if (failed || !closed) {
        error = "cannot write " + path + ": " + std::strerror(savedErrno);
        // On failure the partial file is removed and path is left as it was.
        std::remove(System::PartialPath(path).c_str());
        return false;
    }
    return System::CommitPartialFile(path, error);
}

// Expects each span to come after the span it lies in (depth first), with event.depth counting its
// enclosing spans on the same clock.
void PrintProfileSummary(const FrameProfiler& profiler, std::FILE* out) {
    const Clock drawClock = DrawClock(profiler);
    // Self time per (kind, name): each span less the spans directly in it.
    std::map<std::pair<SpanKind, std::string>, double> self;
    double frameTime = 0.0;
    double cpuFrameTime = 0.0;
    size_t frames = 0;
    std::map<std::string, double> transfers;
    std::vector<std::pair<SpanKind, std::string>> parents;  // by depth
    for (const ProfiledSpan& event : profiler.Events()) {
        if (event.clock == Clock::Cpu && event.kind == SpanKind::Frame) {
            cpuFrameTime += event.duration;
            ++frames;
        }
        if (event.clock == Clock::Cpu && event.kind == SpanKind::Transfer) transfers[event.name] += event.duration;
        // Transfers are summed apart against CPU frame time and never ranked.
        if (event.clock != drawClock || event.kind == SpanKind::Transfer) continue;
        if (event.kind == SpanKind::Frame) frameTime += event.duration;
        // Cuts the parent stack to this span's depth, then charges the span to its direct parent.
        // E.g. Frame 10 ms, Stage at depth 1 6 ms and Pass at depth 2 4 ms give self times Frame
        // 4, Stage 2 and Pass 4.
        parents.resize(static_cast<size_t>(event.depth));
        if (!parents.empty()) self[parents.back()] -= event.duration;
        const std::pair<SpanKind, std::string> key{event.kind, event.name};
        self[key] += event.duration;
        parents.push_back(key);
    }
    // Needs a CPU frame and a positive frame time on the draw clock; the negated test also rejects
    // NaN.
    if (frames == 0 || !(frameTime > 0.0)) {
        std::fprintf(out, "profile: no frames\n");
        return;
    }
    std::vector<std::pair<double, std::pair<SpanKind, std::string>>> ranked;
    for (const auto& [key, time] : self) {
        // Frames are left out of the ranking; their self time is the time spent in no stage.
        if (key.first != SpanKind::Frame) ranked.push_back({time, key});
    }
    // Sorted by self time, largest first; ties come in no set order.
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::fprintf(out, "profile: %zu %s, %s; the largest shares of the frames' %s time:\n", frames,
                 frames == 1 ? "frame" : "frames",
                 drawClock == Clock::Gpu ? "passes timed by the GPU (timer queries)"
                                         : "everything timed on the CPU (no timer queries)",
                 drawClock == Clock::Gpu ? "GPU" : "CPU");
    for (size_t i = 0; i < ranked.size() && i < kSummaryLines; ++i) {
        // Times are in microseconds. With self 6000 over 3 frames and a frame time of 30000, this
        // prints 20.0 % and 2.00 ms a frame.
        std::fprintf(out, "  %5.1f %%  %.2f ms a frame  %s (%s)\n", kPercent * ranked[i].first / frameTime,
                     ranked[i].first / 1000.0 / static_cast<double>(frames), ranked[i].second.second.c_str(),
                     KindName(ranked[i].second.first));
    }
    if (!transfers.empty() && cpuFrameTime > 0.0) {
        std::fprintf(out, "  of the frames' CPU time:");
        const char* separator = " ";
        for (const auto& [name, time] : transfers) {
            // Transfers print in name order, each as a share of the CPU frame time.
            std::fprintf(out, "%s%s %.1f %%", separator, name.c_str(), kPercent * time / cpuFrameTime);
            separator = ", ";
        }
        std::fprintf(out, "\n");
    }
}

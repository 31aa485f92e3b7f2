/*
 * Measures nested profiling spans on the CPU clock and, where the driver has timer queries, on the
 * GPU clock through a growing pool of timestamp queries. BeginSpan and EndSpan keep a stack of
 * indices into the current frame's span list, stamping the CPU time, a timestamp query and the
 * draw counters of the OpenGL layer at each edge. When the outermost span closes, Resolve waits
 * for the query results, turns every span into CPU events and, with GPU time, GPU events shifted
 * onto the CPU timeline. It then hands the frame's events to the listener and resets the pool for
 * the next frame.
 */
#include "render/FrameProfiler.h"

#include <GL/glew.h>

#include "render/OpenGLAPI.h"

#include <chrono>
#include <cstddef>

namespace {

// Times are kept in nanoseconds and reported in microseconds: 2,500 ns becomes 2.5.
constexpr double kNanosecondsPerMicrosecond = 1000.0;
// Timestamp queries made at once when the pool runs out.
constexpr size_t kQueryBlock = 256;

// Timestamp queries came with OpenGL 3.3 (ARB_timer_query); a counter of
// 0 bits is how a driver says that it has none.
bool TimerQueriesAvailable() {
    // The entry point is checked too, since a version or extension flag alone does not prove that
    // the function was loaded.
    if (!(GLEW_VERSION_3_3 || GLEW_ARB_timer_query) || glQueryCounter == nullptr) return false;
    GLint bits = 0;
    glGetQueryiv(GL_TIMESTAMP, GL_QUERY_COUNTER_BITS, &bits);
    return bits > 0;
}

// Without the OpenGL layer both counters read 0, so every span then counts 0 draws and 0
// instances.
uint64_t DrawCalls() { return TheOpenGLAPI != nullptr ? TheOpenGLAPI->DrawCalls() : 0; }
uint64_t DrawnInstances() { return TheOpenGLAPI != nullptr ? TheOpenGLAPI->DrawnInstances() : 0; }

}  // namespace

FrameProfiler::FrameProfiler(bool gpuTime) {
    // While origin is still 0, CpuNow returns the raw clock, which becomes the zero of every later
    // time.
    origin = CpuNow();
    // GPU time needs both the request and a context whose timestamp counter has bits; otherwise no
    // query is ever made.
    gpu = gpuTime && TimerQueriesAvailable();
}

FrameProfiler::~FrameProfiler() {
    // The pool only grows, so every query it ever generated is deleted here.
    if (!queries.empty()) glDeleteQueries(static_cast<GLsizei>(queries.size()), queries.data());
}

int64_t FrameProfiler::CpuNow() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
               .count() -
           origin;
}

size_t FrameProfiler::Stamp() {
    // The pool grows in blocks: the first stamp finds 0 of 0 used and makes queries 0 to 255; the
    // 257th stamp in one frame makes 256 to 511.
    if (usedQueries == queries.size()) {
        queries.resize(queries.size() + kQueryBlock);
        glGenQueries(static_cast<GLsizei>(kQueryBlock), queries.data() + usedQueries);
    }
    glQueryCounter(queries[usedQueries], GL_TIMESTAMP);
    // Returns the slot used, so a span can find its result in Resolve.
    return usedQueries++;
}

void FrameProfiler::BeginSpan(const std::string& name, SpanKind kind) {
    const int depth = static_cast<int>(open.size());
    // The clock offset is sampled once, as the frame's outermost span begins, and serves every
    // span of that frame.
    if (depth == 0 && gpu) {
        GLint64 gpuNow = 0;
        glGetInteger64v(GL_TIMESTAMP, &gpuNow);
        // E.g. CPU at 5,000,000 ns and GPU at 900,000,000 ns give an offset of −895,000,000; a GPU
        // stamp of 900,002,000 then lands at 5,002,000 ns, 5,002 µs.
        gpuOffset = CpuNow() - static_cast<int64_t>(gpuNow);
    }
    // The span just closed at this depth, of the same name, goes on.
    if (!frame.empty()) {
        Open& last = frame.back();
        // A merged span keeps its first CPU begin and its first begin query, so it runs from the
        // first opening to the last closing, including any gap between.
        if (last.cpuEnd >= 0 && last.depth == depth && last.kind == kind && last.name == name) {
            last.cpuEnd = -1;
            last.drawsBegin = DrawCalls();
            last.instancesBegin = DrawnInstances();
            open.push_back(frame.size() - 1);
            return;
        }
    }
    Open span{name, kind, depth, CpuNow()};
    span.drawsBegin = DrawCalls();
    span.instancesBegin = DrawnInstances();
    if (gpu) span.gpuBegin = Stamp();
    frame.push_back(std::move(span));
    open.push_back(frame.size() - 1);
}

void FrameProfiler::EndSpan() {
    // An EndSpan with no span open is ignored.
    if (open.empty()) return;
    Open& span = frame[open.back()];
    open.pop_back();
    if (gpu) span.gpuEnd = Stamp();
    span.cpuEnd = CpuNow();
    // Adds to the counts so far, so a span reopened by merging sums the draws of each of its
    // openings.
    span.draws += DrawCalls() - span.drawsBegin;
    span.instances += DrawnInstances() - span.instancesBegin;
    if (open.empty()) Resolve();
}

void FrameProfiler::Resolve() {
    // GL_QUERY_RESULT blocks until the GPU has written each stamp; without GPU time usedQueries is
    // 0 and nothing is read.
    std::vector<GLuint64> stamps(usedQueries);
    for (size_t i = 0; i < usedQueries; ++i) glGetQueryObjectui64v(queries[i], GL_QUERY_RESULT, &stamps[i]);
    const auto micro = [](int64_t ns) { return static_cast<double>(ns) / kNanosecondsPerMicrosecond; };
    // Events of earlier frames stay before this index when they are kept.
    const size_t first = events.size();
    for (const Open& span : frame) {
        events.push_back({span.name, span.kind, Clock::Cpu, span.depth, micro(span.cpuBegin),
                          micro(span.cpuEnd - span.cpuBegin), span.draws, span.instances});
    }
    if (gpu) {
        for (const Open& span : frame) {
            if (span.kind == SpanKind::Transfer) continue;  // work of the CPU
            const int64_t begin = static_cast<int64_t>(stamps[span.gpuBegin]) + gpuOffset;
            const int64_t end = static_cast<int64_t>(stamps[span.gpuEnd]) + gpuOffset;
            events.push_back(
                {span.name, span.kind, Clock::Gpu, span.depth, micro(begin), micro(end - begin), span.draws, span.instances});
        }
    }
    // Clearing both lets the next frame reuse query slots from 0.
    frame.clear();
    usedQueries = 0;
    // The listener gets a copy of only this frame's events.
    if (frameDone) frameDone(std::vector<Event>(events.begin() + static_cast<std::ptrdiff_t>(first), events.end()));
    // Cleared after the listener ran, so it never sees a cleared list.
    if (!keepEvents) events.clear();
}

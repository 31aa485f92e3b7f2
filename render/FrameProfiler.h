// Records the spans of `lumo render --profile` (core/ProfileSpan.h): each
// span's CPU time and, where the driver has timer queries, its GPU time,
// from a timestamp query issued where the span begins and one where it ends
// (timestamps, unlike elapsed-time queries, nest).
//
// GPU times are placed on the CPU's timeline by the offset between the two
// clocks at the start of each frame, so that a pass's span lies within the
// frame that drew it. Adjacent spans of one name at one depth (the drawables
// of a scene that share a pass) are merged into one.
//
// The spans of a frame are resolved when its outermost span ends: the GPU
// results are waited for then (after the read-back they are there already).
// It writes nothing itself: whoever writes the trace (cli/ProfileTrace.h)
// takes each frame's events as they are resolved.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/ProfileSpan.h"

class FrameProfiler : public ProfileSink {
public:
    // On which clock an event was measured.
    enum class Clock { Cpu, Gpu };

    struct Event {
        std::string name;
        SpanKind kind = SpanKind::Frame;
        Clock clock = Clock::Cpu;
        int depth = 0;       // 0: a frame
        double start = 0.0;  // microseconds since the profiler was made
        double duration = 0.0;
        // The draw calls made within the span and the instances they drew
        // (its inner spans' included): counts that, unlike the times, are
        // the same on every machine.
        uint64_t draws = 0;
        uint64_t instances = 0;
    };

    // Uses timer queries when `gpuTime` is set and the current context has
    // them; needs the OpenGL layer up for that.
    explicit FrameProfiler(bool gpuTime = true);
    ~FrameProfiler() override;
    FrameProfiler(const FrameProfiler&) = delete;
    FrameProfiler& operator=(const FrameProfiler&) = delete;

    // True when the spans of frames, stages and passes carry GPU time.
    bool UsesGpuTime() const { return gpu; }

    void BeginSpan(const std::string& name, SpanKind kind) override;
    void EndSpan() override;

    // Every span resolved so far, in the order each began. A span is
    // recorded on the CPU clock always; with GPU time, frames, stages and
    // passes once more on the GPU clock.
    const std::vector<Event>& Events() const { return events; }

    // Called with the events of each frame once they are resolved.
    using FrameListener = std::function<void(const std::vector<Event>& frameEvents)>;
    void OnFrame(FrameListener listener) { frameDone = std::move(listener); }
    // Whether Events() keeps every frame's events (the default); a profiler
    // that runs for as long as a session does hands each frame to its
    // listener and forgets it.
    void KeepEvents(bool keep) { keepEvents = keep; }

private:
    struct Open {
        std::string name;
        SpanKind kind;
        int depth;
        int64_t cpuBegin;
        int64_t cpuEnd = -1;  // -1 while it is open
        size_t gpuBegin = 0;  // indices into `queries`
        size_t gpuEnd = 0;
        uint64_t drawsBegin = 0;  // the counters where it (last) began
        uint64_t instancesBegin = 0;
        uint64_t draws = 0;  // counted up to where it (last) ended
        uint64_t instances = 0;
    };

    int64_t CpuNow() const;
    size_t Stamp();
    void Resolve();

    bool gpu = false;
    int64_t origin = 0;
    int64_t gpuOffset = 0;  // CPU clock minus GPU clock, from the frame's start
    std::vector<uint32_t> queries;  // timestamp queries, reused from frame to frame
    size_t usedQueries = 0;
    std::vector<Open> frame;   // the spans of the frame in hand
    std::vector<size_t> open;  // indices into `frame`, outermost first
    std::vector<Event> events;
    FrameListener frameDone;
    bool keepEvents = true;
};

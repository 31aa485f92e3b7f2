// The spans a FrameProfiler records, on the real context: nesting, the
// merging of adjacent spans of one pass, and which clock times what.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/FrameProfiler.h"
#include "tests/support/GLContext.h"

namespace {

class FrameProfilerTest : public GLTest {};

using Clock = FrameProfiler::Clock;

// One frame: a clip with two drawables of pass "a", one of "b", then "a" again.
void RecordFrame(FrameProfiler& profiler) {
    const std::string frame = "frame 0", clip = "clip", a = "a", b = "b", readBack = "read-back";
    profiler.BeginSpan(frame, SpanKind::Frame);
    profiler.BeginSpan(clip, SpanKind::Stage);
    for (const std::string* pass : {&a, &a, &b, &a}) {
        profiler.BeginSpan(*pass, SpanKind::Pass);
        profiler.EndSpan();
    }
    profiler.EndSpan();
    profiler.BeginSpan(readBack, SpanKind::Transfer);
    profiler.EndSpan();
    profiler.EndSpan();
}

std::vector<std::string> Names(const FrameProfiler& profiler, Clock clock) {
    std::vector<std::string> names;
    for (const FrameProfiler::Event& event : profiler.Events())
        if (event.clock == clock) names.push_back(event.name + "@" + std::to_string(event.depth));
    return names;
}

TEST_F(FrameProfilerTest, SpansNestAndAdjacentDrawsOfOnePassMerge) {
    for (const bool gpu : {false, true}) {
        FrameProfiler profiler(gpu);
        RecordFrame(profiler);
        // The frame resolves when its span ends: nothing stays open.
        const std::vector<std::string> cpu = {"frame 0@0", "clip@1", "a@2", "b@2", "a@2", "read-back@1"};
        EXPECT_EQ(Names(profiler, Clock::Cpu), cpu) << gpu;
        if (profiler.UsesGpuTime()) {
            // The same without the read-back, the CPU's work.
            EXPECT_EQ(Names(profiler, Clock::Gpu),
                      (std::vector<std::string>{"frame 0@0", "clip@1", "a@2", "b@2", "a@2"}));
        } else {
            EXPECT_TRUE(Names(profiler, Clock::Gpu).empty());
        }
        // Every span lies within its frame, on its own clock.
        for (const Clock clock : {Clock::Cpu, Clock::Gpu}) {
            const FrameProfiler::Event* frame = nullptr;
            for (const FrameProfiler::Event& event : profiler.Events()) {
                if (event.clock != clock) continue;
                if (event.depth == 0) frame = &event;
                ASSERT_NE(frame, nullptr);
                EXPECT_GE(event.duration, 0.0) << event.name;
                EXPECT_GE(event.start, frame->start) << event.name;
                EXPECT_LE(event.start + event.duration, frame->start + frame->duration + 1e-3) << event.name;
            }
        }
    }
    // llvmpipe, which the tests run on, has timer queries.
    EXPECT_TRUE(FrameProfiler(true).UsesGpuTime());
}

}  // namespace

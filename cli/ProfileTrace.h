// What `lumo render --profile FILE.json` makes of the spans a FrameProfiler
// recorded: a Chrome trace (the trace-event format that Perfetto and
// chrome://tracing open) and a short summary of where the time went.
//
// The trace is one object with "traceEvents": complete events ("ph": "X",
// "ts" and "dur" in microseconds), one a line. Thread 1, "CPU", holds a span
// per frame with the read-back, JPEG and encoding spans inside it; thread 2,
// "GPU", holds the frames again with their clips, stages and passes timed by
// timer queries. Without timer queries those go to thread 1, timed on the
// CPU, and "otherData" says so ("clock": "gpu" or "cpu"). Frames rendered
// unseen before a range are named "unseen frame N", the others "frame N".
#pragma once

#include <cstdio>
#include <string>

#include "render/FrameProfiler.h"

// Writes the trace to `path` (complete, or not at all); false with `error`
// saying why.
bool WriteProfileTrace(const std::string& path, const FrameProfiler& profiler, std::string& error);

// The passes and stages with the largest share of the frames' time, by the
// time spent in each outside the spans nested in it (on the GPU clock when
// there is one), and the share of the read-back and the encoding.
void PrintProfileSummary(const FrameProfiler& profiler, std::FILE* out);

// What `lumo render --profile FILE.json` makes of the spans a FrameProfiler
// records: a Chrome trace (the trace-event format that Perfetto, speedscope
// and chrome://tracing open) written as the frames are rendered, and a short
// summary of where the time went.
//
// The trace is in the format's JSON array form, one event a line, flushed
// after every frame: a render that is killed or crashes leaves the trace of
// every frame it finished (under FILE.json.partial; the array form is read
// without its closing bracket). A render that ends closes the array and
// renames the file to FILE.json. Events: complete events ("ph": "X", "ts"
// and "dur" in microseconds, "args": {"clock": "cpu" or "gpu"}). Thread 1,
// "CPU", holds a span per frame with the read-back, JPEG and encoding spans
// inside it; thread 2, "GPU (timer queries)", holds the frames again with
// their clips, stages and passes timed by timer queries. Without timer
// queries those go to thread 1, timed on the CPU. Frames rendered unseen
// before a range are named "unseen frame N", the others "frame N".
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "render/FrameProfiler.h"

class ProfileTraceWriter {
public:
    ProfileTraceWriter() = default;
    ~ProfileTraceWriter();
    ProfileTraceWriter(const ProfileTraceWriter&) = delete;
    ProfileTraceWriter& operator=(const ProfileTraceWriter&) = delete;

    // Starts the trace of `profiler`'s frames at `path`'s partial file and
    // writes each frame as the profiler resolves it; false with `error`
    // saying why when it cannot be written.
    bool Open(const std::string& path, FrameProfiler& profiler, std::string& error);
    // Closes the array and gives the trace its name; false with `error`
    // when a write failed (nothing is then left under the name).
    bool Finish(std::string& error);

private:
    // Adds an event to what the next Flush writes.
    void Item(const std::string& text);
    void Flush();
    void Frame(const std::vector<FrameProfiler::Event>& events);

    std::string path;
    std::FILE* file = nullptr;
    bool gpu = false;
    bool failed = false;
    size_t items = 0;
    std::string pending;
    int savedErrno = 0;
};

// The passes and stages with the largest share of the frames' time, by the
// time spent in each outside the spans nested in it (on the GPU clock when
// there is one), and the share of the read-back and the encoding.
void PrintProfileSummary(const FrameProfiler& profiler, std::FILE* out);

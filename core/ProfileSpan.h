// Spans of a frame's work, for `lumo render --profile`: the code that draws
// marks what it does (a pass, the shadow map, the post-processing, the
// read-back) with a ProfileSpan, and whatever records a profile installs
// itself as TheProfileSink for that time. Without a sink (the player, a
// render without --profile) a span costs one test of a pointer.
//
// This module only carries the marks; timing them (on the CPU, or on the
// GPU with timer queries) is the sink's business (render/FrameProfiler.h).
#pragma once

#include <string>

// What a span stands for; the summary of a profile weighs the kinds apart.
enum class SpanKind {
    Frame,    // one frame of the movie
    Stage,    // a group of draws: a clip, the shadow map, the post-processing
    Pass,     // the draws of one pass
    Transfer  // the read-back of the image, its encoding or writing
};

class ProfileSink {
public:
    virtual ~ProfileSink() = default;
    // Spans nest: each BeginSpan is closed by one EndSpan, innermost first.
    virtual void BeginSpan(const std::string& name, SpanKind kind) = 0;
    virtual void EndSpan() = 0;
};

// The sink spans go to; null when nothing records. Main thread only.
extern ProfileSink* TheProfileSink;

// Marks its own lifetime as a span named `name` (which must outlive it).
class ProfileSpan {
public:
    ProfileSpan(const std::string& name, SpanKind kind) : sink(TheProfileSink) {
        if (sink != nullptr) sink->BeginSpan(name, kind);
    }
    ~ProfileSpan() {
        if (sink != nullptr) sink->EndSpan();
    }
    ProfileSpan(const ProfileSpan&) = delete;
    ProfileSpan& operator=(const ProfileSpan&) = delete;

private:
    ProfileSink* sink;
};

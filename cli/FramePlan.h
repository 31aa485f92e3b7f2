// Which frames `lumo render` renders, and at what times: the times given
// (--at); 0, S, 2 S, ... below the movie's length and then the length itself
// (--step); or the frame sequence of a video, frame n at n / fps seconds of
// music at the document's tempo, whole or a range of it (--fps, --frames).
#pragma once

#include <string>
#include <vector>

struct FrameSelection {
    std::vector<float> times;  // --at; empty: every `step` time units, or the frame sequence
    float step = 1.0f;
    // The frame sequence at `fps` frames a second; 0: not asked for.
    double fps = 0.0;
    long firstFrame = 0;
    long lastFrame = -1;  // -1: to the end of the movie
    long every = 1;  // every `every`-th frame of the range (a probe of the costs)
};

// One frame to render: its time and, in the frame sequence, its number.
struct PlannedFrame {
    float time = 0.0f;
    long number = -1;  // -1: a time of --at or --step
};

// The frames the movie has at `fps` frames a second and `bpm` beats a
// minute: frame n shows n · bpm / (60 · fps) beats, from 0 while that does
// not pass the length (a frame within a millionth of a frame of the end
// is the end).
long SequenceLength(double length, double bpm, double fps);
float SequenceTime(long n, double bpm, double fps);

// The frames of `selection` for a movie of `length` time units at `bpm`.
// Logs and returns false when that is more than kMaxRenderFrames frames or
// the range lies beyond the movie.
bool PlanFrames(const FrameSelection& selection, float length, float bpm, std::vector<PlannedFrame>& frames);

// "frame-000042.jpeg" for frame 42 of the sequence, "frame-0020.000.jpeg"
// for the frame at time 20.
std::string FrameFileName(const PlannedFrame& frame);

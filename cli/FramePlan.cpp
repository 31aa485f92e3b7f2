/*
 * Turns a FrameSelection into the times (and, for a video's frame sequence, the numbers) that
 * `lumo render` renders, and names each frame's file. PlanFrames takes the first mode that
 * applies: the --at times, then the sequence at `fps`, then even steps. The sequence mode counts
 * the movie's frames with SequenceLength and times each one with SequenceTime. Frames are appended
 * to the caller's vector; on a range error nothing is appended.
 */
#include "cli/FramePlan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/Commands.h"
#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/Logger.h"
#include "tools/FindingConsole.h"

namespace {

// A frame within this part of a frame of the movie's end is the end.
constexpr double kSequenceEndSlack = 1e-6;
// A step that lands within this part of a step of the end is the end.
constexpr float kStepEndSlack = 1e-3f;
constexpr double kSecondsPerMinute = 60.0;

}  // namespace

// Example: length 16 beats at 120 bpm and 30 fps gives 16·60·30/120 = 240, floor(240 + slack) + 1
// = 241 frames (0 to 240), the last one on the length itself; the slack keeps a product that
// rounds to 239.9999999 from losing that frame.
long SequenceLength(double length, double bpm, double fps) {
    return static_cast<long>(std::floor(length * kSecondsPerMinute * fps / bpm + kSequenceEndSlack)) + 1;
}

// The inverse of the count above: frame 30 at 120 bpm and 30 fps is 30·120/1800 = 2 beats.
float SequenceTime(long n, double bpm, double fps) {
    return static_cast<float>(static_cast<double>(n) * bpm / (kSecondsPerMinute * fps));
}

bool PlanFrames(const FrameSelection& selection, float length, float bpm, std::vector<PlannedFrame>& frames) {
    // --at wins over --fps and --step; its times go out in the given order, unnumbered and
    // unchecked against the length.
    if (!selection.times.empty()) {
        for (float t : selection.times) frames.push_back({t, -1});
        return true;
    }
    if (selection.fps > 0.0) {
        const long count = SequenceLength(length, bpm, selection.fps);
        if (selection.firstFrame >= count) {
            TOOL_ERROR("lumo render", DiagnosticCodes::kFrameRange,
                       "The movie has %ld frames at %g frames a second (0-%ld): there is no frame %ld.", count,
                       selection.fps, count - 1, selection.firstFrame);
            return false;
        }
        // A lastFrame past the end is clamped, not rejected: with 241 frames, 500 becomes 240.
        const long last = selection.lastFrame < 0 ? count - 1 : std::min(selection.lastFrame, count - 1);
        // The cap counts the whole range, even when `every` renders only part of it.
        if (last - selection.firstFrame + 1 > kMaxRenderFrames) {
            TOOL_ERROR("lumo render", DiagnosticCodes::kFrameRange,
                       "%g frames a second over %g time units make %ld frames; at most %ld are "
                       "rendered at once (--frames renders a part).",
                       selection.fps, static_cast<double>(length), last - selection.firstFrame + 1, kMaxRenderFrames);
            return false;
        }
        for (long n = selection.firstFrame; n <= last; n += selection.every)
            frames.push_back({SequenceTime(n, bpm, selection.fps), n});
        return true;
    }
    // Example: length 10, step 3 gives ceil(3.33) + 1 = 5 frames: 0, 3, 6, 9 and then 10.
    const double count = std::ceil(static_cast<double>(length) / selection.step) + 1;
    if (count > kMaxRenderFrames) {
        TOOL_ERROR("lumo render", DiagnosticCodes::kFrameRange,
                   "A step of %g over %g time units makes %.0f frames; at most %ld are rendered at once.",
                   static_cast<double>(selection.step), static_cast<double>(length), count, kMaxRenderFrames);
        return false;
    }
    for (long i = 0;; ++i) {
        const float t = static_cast<float>(static_cast<double>(i) * selection.step);
        // A step landing within a thousandth of a step of the end stops the loop, so the length is
        // not pushed twice when float error puts the last step just below it; a length of 0 breaks
        // at once and yields the single frame 0.
        if (t >= length - selection.step * kStepEndSlack) break;
        frames.push_back({t, -1});
    }
    frames.push_back({length, -1});
    return true;
}

std::string FrameFileName(const PlannedFrame& frame) {
    char name[64];
    // Numbered frames pad to six digits; times pad to eight characters, e.g. 2.5 becomes
    // "0002.500".
    if (frame.number >= 0) {
        std::snprintf(name, sizeof name, "frame-%06ld.jpeg", frame.number);
    } else {
        std::snprintf(name, sizeof name, "frame-%08.3f.jpeg", static_cast<double>(frame.time));
    }
    return name;
}

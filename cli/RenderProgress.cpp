/*
 * Prints render progress on standard error. The constructor checks once whether standard error is
 * a terminal, and the start time is taken when the object is made. FrameDone works out a rate from
 * the frames of this run since then, and from it the time left. Close ends a line left open on a
 * terminal.
 */
#include "cli/RenderProgress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr long kMinute = 60;
constexpr long kHour = 3600;

// "42s", "4m05s", "1h02m".
std::string Duration(double seconds) {
    // Negative times print as 0s, and the value is rounded before the unit is picked: 59.6 s
    // rounds to 60 and shows as 1m00s, not 59s.
    const long s = std::lround(std::max(0.0, seconds));
    char text[32];
    if (s < kMinute) {
        std::snprintf(text, sizeof text, "%lds", s);
    } else if (s < kHour) {
        std::snprintf(text, sizeof text, "%ldm%02lds", s / kMinute, s % kMinute);
    } else {
        std::snprintf(text, sizeof text, "%ldh%02ldm", s / kHour, s % kHour / kMinute);
    }
    return text;
}

}  // namespace

RenderProgress::RenderProgress(size_t total) : total(total), onTerminal(isatty(fileno(stderr)) != 0) {}

void RenderProgress::FrameDone(size_t done, size_t rendered, float time) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double rate = elapsed > 0.0 ? static_cast<double>(rendered) / elapsed : 0.0;
    const size_t percent = done * 100 / total;
    // Off a terminal, a line is printed only when the whole percent changes, or at the last frame.
    // With total 400, done 1 to 3 all give percent 0, so only the first of them prints. The
    // starting lastPercent of -1 lets the first frame print.
    if (!onTerminal && percent == lastPercent && done != total) return;
    lastPercent = percent;
    std::fprintf(stderr, "%sframe %zu/%zu at beat %g: %.2f frames/s, %s left%s", onTerminal ? "\r" : "", done, total,
                 static_cast<double>(time), rate,
                 Duration(rate > 0.0 ? static_cast<double>(total - done) / rate : 0.0).c_str(),
                 onTerminal ? "\033[K" : "\n");
    // Only a terminal line is left without a line feed for Close to end.
    lineOpen = onTerminal;
}

void RenderProgress::Close() {
    if (lineOpen) std::fputc('\n', stderr);
    lineOpen = false;
}

// The progress of a render on standard error: on a terminal one line,
// rewritten after every frame; otherwise (a log) a line each time another
// percent is done.
#pragma once

#include <chrono>
#include <cstddef>

class RenderProgress {
public:
    explicit RenderProgress(size_t total);

    // `done` counts the frames found done by --resume too, `rendered` only
    // those of this run (the rate).
    void FrameDone(size_t done, size_t rendered, float time);
    // Ends the terminal's line before anything else is printed.
    void Close();

private:
    size_t total;
    bool onTerminal;
    bool lineOpen = false;
    size_t lastPercent = static_cast<size_t>(-1);
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

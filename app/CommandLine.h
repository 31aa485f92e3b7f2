// The player's command line. Exactly one argument besides the program name
// is looked at, and only as a whole, case-sensitive word:
//   --window   play in a 1280 × 720 window
//   --video    render offline to numbered JPEG files, windowed, without music
// Anything else, or any other number of arguments, plays full screen.
#pragma once

#include <cstring>

struct PlayerOptions {
    bool videoMode = false;  // offline rendering at 60 frames per time unit
    bool windowed = false;   // a window instead of full screen (video mode is windowed too)
};

inline PlayerOptions ParseCommandLine(int argc, const char* const* argv) {
    PlayerOptions options;
    if (argc == 2 && argv[1] != nullptr) {
        options.videoMode = std::strcmp(argv[1], "--video") == 0;
        options.windowed = options.videoMode || std::strcmp(argv[1], "--window") == 0;
    }
    return options;
}

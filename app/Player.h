// The player: opens the output, starts the music, brings up the engine,
// shows "loading.lumo" for one frame, loads and prepares "demo.lumo" and plays
// its movie until the movie ends, Escape is pressed (live only) or the window
// is closed. In video mode every frame is written to the current directory as
// "videodump-%08d.jpeg" (1920 × 1080, quality 95) at 60 frames per time unit.
//
// Files are read from the current directory: "loading.lumo", "demo.lumo",
// "demo.mp3" and the shader stubs below "engine/main/". Everything is logged
// on standard error.
#pragma once

#include "app/CommandLine.h"

// What the player's process returns.
enum PlayerExitStatus : int {
    // Played to the end of the movie, or stopped by Escape or by closing the window.
    kPlayerExitOk = 0,
    // "loading.lumo" or "demo.lumo" is missing, unreadable or not a document,
    // or "demo.lumo" has no movie.
    kPlayerExitNoProduction = 1,
    // No window with an OpenGL 4.3 context could be opened.
    kPlayerExitNoOutput = 2,
    // Video mode: a frame could not be read back, encoded or written.
    kPlayerExitFrameNotWritten = 3,
    // Something unexpected stopped the player (reported in the log).
    kPlayerExitFailure = 4,
};

// Runs the whole player and returns its exit status. The logger's sink must
// be in place before.
int RunPlayer(const PlayerOptions& options);

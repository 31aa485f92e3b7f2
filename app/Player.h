// The player: opens the output, starts the music, brings up the engine,
// shows "loading.lumo" for one frame, loads and prepares "demo.lumo" and plays
// its movie until the movie ends, Escape is pressed (live only) or the window
// is closed. In video mode every frame is written to the current directory as
// "videodump-%08d.jpeg" (1920 × 1080, quality 95) at 60 frames per time unit.
//
// Files are read from the current directory: "loading.lumo", "demo.lumo",
// "demo.mp3" and the shader stubs below "engine/main/". Everything is logged
// on standard error. The exit statuses (PlayerExitStatus) are those of the
// production session the player shares with `lumo play`.
#pragma once

#include "app/CommandLine.h"
#include "startup/ProductionSession.h"

// Runs the whole player and returns its exit status. The logger's sink must
// be in place before.
int RunPlayer(const PlayerOptions& options);

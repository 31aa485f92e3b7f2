// lumo play: the author's live loop. Plays the production in a folder with
// the player's engine, targets and frame loop (ProductionSession), and lets
// the author move around in it while they edit it:
//
//   lumo play [--window | --full] [--size WxH] [--from BEAT] [--loop A-B] [--no-watch]
//             [--events FILE] [DIR]
//
//   Space       pause / resume (the music too)
//   Left Right  one beat back / forward      Page Up / Page Down  eight beats
//   Home        to the start                 L  loop on / off     R  reload
//   Escape      quit (status 0)
//
// The picture's time follows the music's position while it plays, run on
// the clock between the position's updates. A change to "demo.lumo" or to
// a stub below "engine/main/" is picked up (inotify) and applied at the
// current time; one that does not load or build keeps the last good
// production and prints its errors once. The window's title shows the
// beat, the frame rate and the result of the last reload.
#pragma once

#include <string>
#include <vector>

// `args` are the subcommand's arguments, "play" first. Returns the exit
// status: 0 after Escape or a closed window, 1 when the production cannot
// be played, 3 without an OpenGL 4.3 context or when the display went away,
// 64 on a usage error (after saying what was wrong, when that is more than
// the usage shows), 130 / 143 on SIGINT / SIGTERM.
int RunPlayCommand(const std::vector<std::string>& args);

// The subcommand's synopsis (without "lumo ") and help, for lumo's help.
extern const char* const kPlayUsage;
extern const char* const kPlayHelp;

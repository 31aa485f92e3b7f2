// SIGINT and SIGTERM ask a long command (a render, live playback) to stop
// after the frame in hand. The first of them is recorded; from then on
// either one ends the program at once, as a user who presses Ctrl-C twice,
// or a scheduler that follows its SIGTERM with another, expects.
#pragma once

// Installs the handler for both signals.
void CatchStopSignals();

// The signal that asked to stop, or 0.
int StopSignal();

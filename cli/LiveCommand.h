// What `lumo play` and `lumo studio` share on the command line: their
// options, the events file, the production folder, the stop signals, the
// session and its live loop. `drive` runs the frame loop (and whatever the
// command adds to it) once the production plays.
#pragma once

#include <functional>

#include "startup/LiveSession.h"
#include "startup/ProductionSession.h"
#include "startup/SessionEvents.h"

class CommandLine;

// Runs the command `tool` ("lumo play"); returns the exit status.
// `prepare`, called before the folder changes (paths relative to where
// lumo was started still hold), may refuse to start by returning false.
int RunLiveCommand(const CommandLine& line, const char* tool, const std::function<bool()>& prepare,
                   const std::function<void(ProductionSession&, LiveSession&, SessionEvents&)>& drive);

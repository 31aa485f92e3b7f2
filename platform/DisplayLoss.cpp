#include "platform/DisplayLoss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/Logger.h"
#include "platform/Window.h"

namespace Platform {

namespace {

struct DisplayLossExit {
    std::string message = "The display went away; stopping.";
    int exitStatus = 1;
};

DisplayLossExit& TheDisplayLossExit() {
    static auto* exit = new DisplayLossExit();  // never destroyed: needed up to the process's end
    return *exit;
}

// Xlib calls this when the connection to the X server breaks, from whatever
// call noticed it. Xlib would end the process itself once it returns; the
// exit handlers would then shut down OpenGL and SDL, which talk to the lost
// display again (and may wait on it), so the process ends here.
int OnDisplayConnectionLost(Display*) {
    const DisplayLossExit& exit = TheDisplayLossExit();
    REPORT_ERROR("Platform::Window", DiagnosticCodes::kOpenGL, "%s", exit.message.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(exit.exitStatus);
}

}  // namespace

void WatchForDisplayLoss() { XSetIOErrorHandler(&OnDisplayConnectionLost); }

void SetDisplayLossExit(const char* message, int exitStatus) {
    TheDisplayLossExit().message = message;
    TheDisplayLossExit().exitStatus = exitStatus;
}

}  // namespace Platform

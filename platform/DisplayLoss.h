// What happens when the X server a window lives on goes away. Internal to
// platform/: Window.cpp installs it; Window.h declares SetDisplayLossExit.
#pragma once

namespace Platform {

// Has Xlib log the display-loss message and end the process (see
// SetDisplayLossExit) instead of printing its own and exiting through the
// exit handlers. Process-wide; calling it again does no harm.
void WatchForDisplayLoss();

}  // namespace Platform

// The exit statuses every lumo command shares; what each means for a user
// is said once, in the command table (cli/CommandTable.cpp).
#pragma once

inline constexpr int kExitOk = 0;
// Errors in the document (or a pass that failed to build, a name not found,
// an error while rendering, a production that cannot be played).
inline constexpr int kExitErrors = 1;
// The file cannot be read or parsed.
inline constexpr int kExitUnreadable = 2;
// No stub folder or no OpenGL context (or, live, the display went away).
inline constexpr int kExitNoEngine = 3;
// A usage error.
inline constexpr int kExitUsage = 64;
// A command stopped by a signal exits with this plus the signal's number
// (130 for SIGINT, 143 for SIGTERM), as a shell reports it.
inline constexpr int kExitSignalBase = 128;

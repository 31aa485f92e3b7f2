// The exit statuses every lumo subcommand shares.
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

// Where a lumo command's log goes: warnings and errors (and, with -v,
// everything) printed on a stream, and counted, since a command's exit
// status says whether it logged an error.
#pragma once

#include <cstdio>

#include "core/Logger.h"

struct ConsoleSink {
    bool verbose = false;
    std::FILE* out = stderr;
    int warnings = 0;
    int errors = 0;
    void OnMessage(LogMessage message) {
        if (message.level == kLogWarning) ++warnings;
        if (message.level == kLogError) ++errors;
        if (verbose || message.level >= kLogWarning) {
            std::fputs(message.text, out);
            std::fputc('\n', out);
        }
    }
};

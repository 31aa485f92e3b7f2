// Where a lumo command's findings go: printed on standard error as
// compilers print theirs (or as one JSON array), and counted, since a
// command's exit status says whether it found an error (tools/FindingConsole.h).
#pragma once

#include "tools/FindingConsole.h"

struct ConsoleSink : FindingConsole {};

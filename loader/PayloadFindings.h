// What the payload readers of "Texture" and "Static Mesh" nodes
// (JSONDeserializerPayloads.cpp) find wrong in a payload, handed back to the
// loader, which places each finding at the member it names, with the
// entry's node, and writes the player log's line for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/TextFormat.h"

struct PayloadFinding {
    const char* code;         // DiagnosticCodes
    std::string_view member;  // the member at fault; empty: the entry
    std::string message;      // for an author (the node is named by the loader)
    const char* tag;          // the log line's tag
    std::string logText;      // the log line's text
    // The character of the member's string value at fault (0-based), or -1:
    // the member itself.
    long offset = -1;
};
using PayloadFindings = std::vector<PayloadFinding>;

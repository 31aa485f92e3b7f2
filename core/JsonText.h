// Text for JSON that the programs write themselves (a machine-readable
// line, a report), without a JSON library: reading JSON is the loader's.
#pragma once

#include <string>

// `text` as a JSON string, in double quotes: quotes and backslashes
// escaped, control characters as \u00XX, every other byte as it is (UTF-8
// passes through).
std::string JsonQuoted(const std::string& text);

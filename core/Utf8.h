// UTF-8 as RFC 3629 has it: no overlong forms, no surrogates, nothing above
// U+10FFFF. Documents are read byte for byte whatever they hold; what lumo
// writes for a reader (JSON, an author's message) passes through these.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The offset of the first byte of `text` that does not begin a valid UTF-8
// sequence, or std::string_view::npos when it is valid throughout.
size_t FirstInvalidUtf8(std::string_view text);

// `text` with each byte that is not part of a valid UTF-8 sequence replaced
// by U+FFFD (the replacement character).
std::string ValidUtf8(std::string_view text);

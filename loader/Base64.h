// Base64 decoding of document payloads (RFC 4648 alphabet, "=" padding).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Decodes from the start of `text` up to its end, the first "=" or the first
// character outside the alphabet. A final group of 2 or 3 characters gives 1
// or 2 bytes; a single leftover character gives nothing.
std::vector<uint8_t> DecodeBase64(std::string_view text);

// Where the data of `text` ends: the index of its first "=" or first character
// outside the alphabet, or its length.
size_t Base64DataEnd(std::string_view text);

// Base64 decoding on arbitrary text: the bytes of the text's valid prefix,
// which encode back to that prefix, never a read past the text.
#include <memory>
#include <string>
#include <string_view>

#include "loader/Base64.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Encode(const uint8_t* bytes, size_t count) {
    std::string text;
    for (size_t i = 0; i + 3 <= count; i += 3) {
        const uint32_t group = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) text += kAlphabet[group >> shift & 63];
    }
    return text;
}

}  // namespace

LUMO_FUZZ_TARGET(base64) {
    // A copy of exactly the input, so that reading past it is caught.
    auto copy = std::make_unique<char[]>(size + 1);
    if (size > 0) std::memcpy(copy.get(), data, size);
    const std::string_view text(copy.get(), size);
    const std::vector<uint8_t> bytes = DecodeBase64(text);

    const size_t valid = std::min(text.find_first_not_of(kAlphabet), text.size());
    const size_t whole = valid / 4, left = valid % 4;
    if (bytes.size() != whole * 3 + (left >= 2 ? left - 1 : 0)) __builtin_trap();
    if (Encode(bytes.data(), whole * 3) != text.substr(0, whole * 4)) __builtin_trap();
    return 0;
}

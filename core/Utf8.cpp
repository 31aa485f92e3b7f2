/*
 * Checks and repairs UTF-8 by walking the text one sequence at a time. SequenceLength gives the
 * length of the valid sequence at an offset, or 0 when none starts there. FirstInvalidUtf8 stops
 * at the first 0. ValidUtf8 uses the same walk to copy each valid sequence and to put the
 * replacement character in place of each byte that starts none. ValidUtf8 checks the whole text
 * first, so valid input comes back as a plain copy.
 */
#include "core/Utf8.h"

namespace {

constexpr unsigned char kContinuationMask = 0xC0;
constexpr unsigned char kContinuation = 0x80;
constexpr const char* kReplacement = "\xEF\xBF\xBD";

bool IsContinuation(unsigned char byte) { return (byte & kContinuationMask) == kContinuation; }

// The length of the valid sequence at `at`, or 0 when none starts there.
size_t SequenceLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length = 0;
    // The bounds of the second byte keep out overlong forms, surrogates and
    // code points above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid, and this check also keeps the
    // reads below inside the text.
    if (at + length > text.size()) return 0;
    // For example E0 80 80 fails here, since after E0 the second byte must be at least A0; that
    // sequence would be an overlong form.
    if (byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (!IsContinuation(byte(i))) return 0;
    return length;
}

}  // namespace

size_t FirstInvalidUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = SequenceLength(text, at);
        if (length == 0) return at;
        at += length;
    }
    return std::string_view::npos;
}

std::string ValidUtf8(std::string_view text) {
    if (FirstInvalidUtf8(text) == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t at = 0; at < text.size();) {
        const size_t length = SequenceLength(text, at);
        if (length == 0) {
            out += kReplacement;
            // Only one byte is skipped, so any continuation bytes after a bad lead are each judged
            // afresh. For example C3 28 gives one replacement followed by the copied "(".
            ++at;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

/*
 * Decodes base64 through a table, built at compile time, that maps each of the 256 byte values to
 * its 6-bit position in the alphabet or to kInvalid. DecodeBase64 packs positions four at a time
 * into three bytes and stops at the first byte the table rejects; Base64DataEnd returns that same
 * stopping index.
 */
#include "loader/Base64.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kInvalid = -1;

constexpr std::array<int, 256> MakePositions() {
    std::array<int, 256> positions{};
    for (int& p : positions) p = kInvalid;
    for (int i = 0; i < 64; ++i) positions[static_cast<unsigned char>(kAlphabet[i])] = i;
    return positions;
}

constexpr std::array<int, 256> kPositions = MakePositions();

}  // namespace

std::vector<uint8_t> DecodeBase64(std::string_view text) {
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3 + 2);
    int group[4];
    int count = 0;
    for (char c : text) {
        int position = kPositions[static_cast<unsigned char>(c)];
        if (position == kInvalid) break;  // "=", a line break or any other character ends the data
        group[count++] = position;
        if (count == 4) {
            // Four 6-bit positions hold 24 bits, split into three bytes: positions 19, 22, 5 and
            // 46 give 19*4+1 = 77, 6*16+1 = 97 and 1*64+46 = 110.
            bytes.push_back(static_cast<uint8_t>(group[0] * 4 + group[1] / 16));
            bytes.push_back(static_cast<uint8_t>((group[1] % 16) * 16 + group[2] / 4));
            bytes.push_back(static_cast<uint8_t>((group[2] % 4) * 64 + group[3]));
            count = 0;
        }
    }
    // Two leftover positions carry 12 bits, enough for one byte; three carry 18 bits, enough for
    // two; a single one carries 6 bits, too few for a byte.
    if (count >= 2) bytes.push_back(static_cast<uint8_t>(group[0] * 4 + group[1] / 16));
    if (count == 3) bytes.push_back(static_cast<uint8_t>((group[1] % 16) * 16 + group[2] / 4));
    return bytes;
}

size_t Base64DataEnd(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (kPositions[static_cast<unsigned char>(text[i])] == kInvalid) return i;
    return text.size();
}

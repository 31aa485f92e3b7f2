// The fuzz targets' entry points, compiled two ways:
//
// - with LUMO_FUZZING (the LUMO_FUZZ build, clang's -fsanitize=fuzzer), each
//   target source is a program of its own and LUMO_FUZZ_TARGET(name) opens
//   libFuzzer's LLVMFuzzerTestOneInput;
// - otherwise (the test program) it opens an ordinary function registered
//   under `name`, which FuzzReplayTests.cpp runs over the target's seed
//   corpus and its kept findings (tests/fuzz/corpus/<name>/,
//   tests/fuzz/regressions/<name>/).
//
// A target takes any bytes and must return 0; a crash, a sanitizer report,
// a leak or a hang is what it looks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#ifndef LUMO_FUZZING
using FuzzEntry = int (*)(const uint8_t* data, size_t size);

// Every target compiled into this program, by name.
inline std::map<std::string, FuzzEntry>& FuzzTargets() {
    static std::map<std::string, FuzzEntry> targets;
    return targets;
}

struct FuzzTargetRegistration {
    FuzzTargetRegistration(const char* name, FuzzEntry entry) { FuzzTargets()[name] = entry; }
};
#endif

#ifdef LUMO_FUZZING
#define LUMO_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
#else
#define LUMO_FUZZ_TARGET(name)                                                                  \
    static int FuzzTarget_##name(const uint8_t* data, size_t size);                            \
    static const FuzzTargetRegistration fuzzTargetRegistration_##name(#name, &FuzzTarget_##name); \
    static int FuzzTarget_##name(const uint8_t* data, size_t size)
#endif

// Reads a fuzzer's bytes front to back as the choices a target makes; past
// the end every read gives zero, so any input is a whole set of choices.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data(data), size(size) {}

    size_t Remaining() const { return size - position; }
    uint8_t Byte() { return position < size ? data[position++] : 0; }
    uint32_t Uint32() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
        return value;
    }
    int32_t Int32() {
        const uint32_t bits = Uint32();
        int32_t value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // A number from 0 to `limit` (inclusive), taking as few bytes as it needs.
    uint32_t UpTo(uint32_t limit) {
        uint32_t value = 0;
        for (uint32_t range = limit; range != 0; range >>= 8) value = value << 8 | Byte();
        return limit == UINT32_MAX ? value : value % (limit + 1);
    }
    // Up to `maxLength` bytes, ended early by a zero byte (which is consumed).
    std::string Text(size_t maxLength) {
        std::string text;
        while (position < size && text.size() < maxLength) {
            const char c = static_cast<char>(data[position++]);
            if (c == '\0') break;
            text += c;
        }
        return text;
    }
    // Everything not read yet.
    std::string Rest() {
        std::string rest(reinterpret_cast<const char*>(data) + position, size - position);
        position = size;
        return rest;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

// `text` as a JSON string literal, quotation marks included.
inline std::string JsonString(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20) {
            static const char kHex[] = "0123456789abcdef";
            quoted += "\\u00";
            quoted += kHex[byte >> 4];
            quoted += kHex[byte & 15];
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// The mesh payload reader: a "Static Mesh" node entry with fuzzed format,
// counts, vertex numbers and indices (some of the wrong kind). The mesh or
// a logged error and no mesh, never a crash.
#include <cstdio>
#include <memory>
#include <string>

#include "core/ResourcePayloads.h"
#include "loader/JSONDeserializer.h"
#include "startup/EngineStartup.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

// A JSON value: mostly a number (small, large, fraction, negative), now
// and then something else.
std::string Entry(FuzzInput& input) {
    const uint8_t kind = input.Byte();
    switch (kind % 16) {
        case 0:
            return "null";
        case 1:
            return "\"1\"";
        case 2:
            return "1e308";
        case 3:
            return "-1";
        case 4:
            return std::to_string(input.Int32());
        case 5:
            return std::to_string(uint64_t{input.Uint32()} + (uint64_t{1} << 32));  // beyond 32 bits
        case 6: {
            char text[32];
            std::snprintf(text, sizeof text, "%.9g", static_cast<double>(input.Int32()) / 65536.0);
            return text;
        }
        default:
            return std::to_string(kind / 16);
    }
}

std::string Array(FuzzInput& input, size_t count) {
    std::string text = "[";
    for (size_t i = 0; i < count && input.Remaining() > 0; ++i) text += (i ? "," : "") + Entry(input);
    return text + "]";
}

}  // namespace

LUMO_FUZZ_TARGET(mesh) {
    RegisterNodeClasses();
    FuzzInput input(data, size);
    const uint8_t shape = input.Byte();  // which members are there, and of which kind
    const uint32_t formatMask = input.UpTo(15);
    const uint32_t vertices = input.UpTo(64);
    const std::string format = shape & 1 ? Entry(input) : std::to_string(formatMask);
    const std::string vertexCount = shape & 2 ? Entry(input) : std::to_string(vertices);
    // Mostly as many numbers as the format and count need.
    const size_t vertexNumbers = input.Byte() < 192 ? vertices * VertexFloatCount(formatMask) : input.UpTo(1023);
    const size_t indexNumbers = input.UpTo(255);
    const std::string indexCount = shape & 4 ? Entry(input) : std::to_string(indexNumbers);

    std::string entry = "{\"node\":\"Static Mesh\",\"id\":2";
    if (!(shape & 8)) entry += ",\"format\":" + format;
    if (!(shape & 16)) entry += ",\"vertexcount\":" + vertexCount;
    if (!(shape & 32)) entry += ",\"indexcount\":" + indexCount;
    entry += ",\"vertices\":" + (shape & 64 ? Entry(input) : Array(input, vertexNumbers));
    if (!(shape & 128)) entry += ",\"indices\":" + Array(input, indexNumbers);
    entry += "}";
    const std::string text = "{\"nodes\":[{\"node\":\"Document\",\"id\":1}," + entry + "]}";
    std::shared_ptr<Document> document = LoadDocument(text.c_str());
    if (!document) __builtin_trap();
    return 0;
}

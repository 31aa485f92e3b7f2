// The texture payload reader: a "Texture" node entry whose members are
// fuzzed (sizes, type, base64 pixels, and members of the wrong kind). The
// image or a logged error and no texture, never a crash.
//
// Images the reader accepts and that take from 16 MiB up to its limit of
// 2 GiB are skipped: allocating, zeroing and freeing them only measures the
// machine's memory (a 38 MB image took over the second an input may take,
// under the sanitizers on a busy machine).
// Sizes beyond the limit are tried, they must be refused.
#include <cinttypes>
#include <memory>
#include <string>

#include "loader/JSONDeserializer.h"
#include "nodes/scene/TextureNode.h"
#include "startup/EngineStartup.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

const char* const kTypes[] = {"RGBA8", "RGBA16", "RGBA16F", "RGBA32F", "RGB8", ""};
const int kPixelBytes[] = {4, 8, 8, 16, 0, 0};

bool IsWanted(uint8_t kind) { return kind % 8 == 0 || kind % 8 == 7; }

// A member that is what the reader wants (kinds 0 and 7) or something else.
std::string Member(const char* name, uint8_t kind, const std::string& wanted) {
    switch (kind % 8) {
        case 1:
            return "";  // missing
        case 2:
            return std::string(",\"") + name + "\":null";
        case 3:
            return std::string(",\"") + name + "\":1.5";
        case 4:
            return std::string(",\"") + name + "\":\"8\"";
        case 5:
            return std::string(",\"") + name + "\":[" + wanted + "]";
        case 6:
            return std::string(",\"") + name + "\":4294967296";
        default:
            return std::string(",\"") + name + "\":" + wanted;
    }
}

}  // namespace

LUMO_FUZZ_TARGET(texture) {
    RegisterNodeClasses();
    FuzzInput input(data, size);
    uint8_t kinds[4];  // width, height, type, base64
    for (uint8_t& kind : kinds) kind = input.Byte();
    const int32_t width = input.Byte() & 0x80 ? input.Int32() : static_cast<int32_t>(input.UpTo(64));
    const int32_t height = input.Byte() & 0x80 ? input.Int32() : static_cast<int32_t>(input.UpTo(64));
    const uint8_t typeChoice = input.Byte();
    const std::string typeName = typeChoice & 0x80 ? input.Text(16) : kTypes[typeChoice % std::size(kTypes)];
    const std::string pixels = input.Rest();

    int pixelBytes = 0;
    for (size_t t = 0; t < std::size(kTypes); ++t)
        if (typeName == kTypes[t]) pixelBytes = kPixelBytes[t];
    const bool sizesRead = IsWanted(kinds[0]) && IsWanted(kinds[1]) && IsWanted(kinds[2]);
    const double bytes = static_cast<double>(width) * height * pixelBytes;
    if (sizesRead && width >= 0 && height >= 0 && bytes >= 16.0 * (1 << 20) && bytes < 2.0 * (1 << 30))
        return 0;

    const std::string entry = "{\"node\":\"Texture\",\"id\":2" + Member("width", kinds[0], std::to_string(width)) +
                              Member("height", kinds[1], std::to_string(height)) +
                              Member("type", kinds[2], JsonString(typeName)) +
                              Member("base64", kinds[3], JsonString(pixels)) + "}";
    const std::string text =
        "{\"nodes\":[{\"node\":\"Document\",\"id\":1}," + entry + "]}";
    std::shared_ptr<Document> document = LoadDocument(text.c_str());
    if (!document) __builtin_trap();
    return 0;
}

// The payload readers of "Texture" and "Static Mesh" nodes: base64 pixels
// into an image, vertex and index arrays into a mesh payload, both in memory;
// the nodes make their OpenGL objects from them later (no OpenGL here).
//
// Both check the whole payload before they hand anything over: a payload
// that does not fit its own sizes gets one finding naming the member (the
// loader places it and logs its line, which names the node id), and the node
// is left without texture or mesh (state Failed).
// The one exception is pixel data shorter than the texture: the image is
// kept, the missing bytes are zero, and the shortfall is reported. Whether
// OpenGL can hold the image's size is judged by the node when it makes the
// texture.
#include <rapidjson/document.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "core/DiagnosticCodes.h"
#include "core/Logger.h"
#include "core/PixelFormat.h"
#include "nodes/scene/TextureNode.h"
#include "graph/ValueNode.h"
#include "loader/Base64.h"
#include "loader/JsonNumber.h"
#include "loader/EnumMapper.h"
#include "loader/PayloadFindings.h"
#include "nodes/scene/StaticMeshNode.h"

namespace {

using Value = rapidjson::Value;

// Returns the member's value, or null when the object lacks it; the readers test null and type
// together, so a missing member and one of the wrong type get the same finding.
const rapidjson::Value* Member(const rapidjson::Value& object, const char* name) {
    auto found = object.FindMember(name);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

// Notes a finding about `member` of node `id`'s payload, with `code`; the log
// line is "Node ID: " + the message.
struct PayloadFaults {
    int id;
    // Every finding this helper adds shares one diagnostic code: kBadTexture in ReadImage,
    // kBadMesh in ReadMesh.
    const char* code;
    // A reference to the caller's list; each reader holds the helper as a local, so it lives no
    // longer than the list it appends to.
    PayloadFindings& findings;

    // Each call appends exactly one finding at `member`. The log text is the message prefixed with
    // the node id, so for id 7 it reads "Node 7: member ...".
    void Add(const char* tag, std::string_view member, const std::string& message) {
        findings.push_back(PayloadFinding{code, member, message, tag, FormatText("Node %d: %s", id, message.c_str())});
    }
};

// Checks run in a fixed order, and each early failure returns false with one finding, leaving
// `image` untouched. Once the size is known, a faulty "base64" no longer fails the read: the image
// is still filled, and true is returned alongside a finding.
bool ReadImage(const Value& object, int id, ImagePayload& image, PayloadFindings& findings) {
    PayloadFaults faults{id, DiagnosticCodes::kBadTexture, findings};
    const Value* width = Member(object, "width");
    const Value* height = Member(object, "height");
    const Value* type = Member(object, "type");
    const Value* base64 = Member(object, "base64");
    // Only the first faulty member, in the order width, height, type, base64, is reported, even
    // when several are wrong.
    const char* missing = !width || !width->IsInt()     ? "width"
                          : !height || !height->IsInt() ? "height"
                          : !type || !type->IsString()  ? "type"
                          : !base64 || !base64->IsString() ? "base64"
                                                           : nullptr;
    if (missing != nullptr) {
        // Chooses the expected kind named in the message: "type" and "base64" must be strings, the
        // sides must be integers.
        const bool isText = std::string_view(missing) == "type" || std::string_view(missing) == "base64";
        faults.Add(LOG_TAG("ReadImage"), missing,
                   FormatText("member \"%s\" is missing or not %s; no texture.", missing,
                              isText ? "a string" : "a 32-bit integer"));
        return false;
    }
    // Code gives a negative value for a name the table does not hold.
    const int format = TextureTypeNames().Code(std::string_view(type->GetString(), type->GetStringLength()));
    if (format < 0) {
        // The node is left without a texture rather than given one of a
        // format OpenGL has no storage for.
        findings.push_back(PayloadFinding{DiagnosticCodes::kBadTexture, "type",
                                          FormatText("member \"type\": unknown texture type \"%s\" (RGBA8, RGBA16, "
                                                     "RGBA16F or RGBA32F); no texture.",
                                                     type->GetString()),
                                          LOG_TAG("ReadImage"), FormatText("Unknown texture type: %s", type->GetString())});
        return false;
    }
    const int w = width->GetInt(), h = height->GetInt();
    uint32_t bytes = 0;
    // TextureByteSize fills `bytes` and reports whether the size can be held. On failure the
    // finding sits at "width", though its message names both sides.
    if (!TextureByteSize(w, h, format, bytes)) {
        faults.Add(LOG_TAG("ReadImage"), "width",
                   FormatText("members \"width\" and \"height\": a %d x %d %s texture cannot be held (sides 0 or "
                              "more, under 2 GiB); no texture.",
                              w, h, type->GetString()));
        return false;
    }

    const std::string_view text(base64->GetString(), base64->GetStringLength());
    const std::vector<uint8_t> decoded = DecodeBase64(text);
    // The array form of make_unique value-initializes, so any byte the decoded data does not cover
    // stays zero.
    auto pixels = std::make_unique<uint8_t[]>(bytes);  // zero-filled
    // Copies the smaller of the two sizes. If the buffer needs 16 bytes and 12 decode, 12 are
    // copied and the last 4 stay zero; if 20 decode, only 16 are copied.
    const size_t copied = decoded.size() < bytes ? decoded.size() : bytes;
    // The guard skips memcpy when nothing decoded, since an empty vector's data() may be null.
    if (copied > 0) std::memcpy(pixels.get(), decoded.data(), copied);
    // The data ends at the first character outside the alphabet; only "="
    // padding may follow it.
    const size_t end = Base64DataEnd(text);
    // Finds the first character past the data end that is not '='. It is npos when the data runs
    // to the end or only padding follows. If the data ends at index 4 and a line break sits there,
    // stray is 4 and the message says character 5.
    const size_t stray = end < text.size() ? text.find_first_not_of('=', end) : std::string_view::npos;
    if (stray != std::string_view::npos) {
        // The cast makes bytes above 0x7F print as two hex digits rather than as a negative
        // number.
        const unsigned char c = static_cast<unsigned char>(text[stray]);
        // Line breaks and spaces are named, printable ASCII is quoted, and every other byte is
        // shown in hex.
        const std::string shown = c == '\n'                ? std::string("a line break")
                                  : c == ' '                 ? std::string("a space")
                                  : c >= 0x21 && c < 0x7F ? FormatText("'%c'", c)
                                                            : FormatText("byte 0x%02X", c);
        // At most one base64 finding is made, and a stray character takes precedence over the
        // short or long reports. This finding also carries an offset, so it can be placed inside
        // the string.
        PayloadFinding finding{DiagnosticCodes::kBadTexture, "base64",
                               FormatText("member \"base64\": character %zu, %s, is not base64 (A-Z, a-z, 0-9, + "
                                          "and /, then = at the end): the data ends there, with %zu bytes of the %u "
                                          "needed for %d x %d %s.",
                                          stray + 1, shown.c_str(), decoded.size(), bytes, w, h, type->GetString()),
                               LOG_TAG("ReadImage"),
                               FormatText("Node %d: member \"base64\": character %zu is not base64.", id, stray + 1)};
        // The offset is the 0-based index into the string, while the message counts characters
        // from 1.
        finding.offset = static_cast<long>(stray);
        findings.push_back(std::move(finding));
    } else if (copied < bytes) {
        faults.Add(LOG_TAG("ReadImage"), "base64",
                   FormatText("member \"base64\" holds %zu bytes, %u needed for %d x %d %s; the rest is zero.",
                              decoded.size(), bytes, w, h, type->GetString()));
    } else if (decoded.size() > bytes) {
        faults.Add(LOG_TAG("ReadImage"), "base64",
                   FormatText("member \"base64\" holds %zu bytes, %u needed for %d x %d %s; the last %zu are not "
                              "used: check \"width\", \"height\" and \"type\".",
                              decoded.size(), bytes, w, h, type->GetString(), decoded.size() - bytes));
    }
    // Reached after any of the three base64 outcomes, so a texture with a base64 finding still
    // gets its image.
    image.format = format;
    image.width = w;
    image.height = h;
    image.pixels = std::move(pixels);
    image.byteSize = bytes;
    return true;
}

// Validates in order format, vertexcount, vertices, each vertex number, then the optional indices.
// The first failure appends one finding and returns false, leaving `payload` untouched.
bool ReadMesh(const Value& object, int id, MeshPayload& payload, PayloadFindings& findings) {
    PayloadFaults faults{id, DiagnosticCodes::kBadMesh, findings};
    const Value* format = Member(object, "format");
    const Value* vertexCount = Member(object, "vertexcount");
    const Value* vertices = Member(object, "vertices");
    const Value* indices = Member(object, "indices");
    const Value* indexCount = Member(object, "indexcount");

    if (!format || !format->IsInt()) {
        faults.Add(LOG_TAG("ReadMesh"), "format", "member \"format\" is missing or not a 32-bit integer; no mesh.");
        return false;
    }
    // Negatives are refused first, so the cast to uint32_t cannot turn the sign into mask bits.
    // Any bit outside kVertexFormatMaskBits refuses the mesh.
    if (format->GetInt() < 0 || (static_cast<uint32_t>(format->GetInt()) & ~kVertexFormatMaskBits) != 0) {
        faults.Add(LOG_TAG("ReadMesh"), "format",
                   FormatText("member \"format\": %d has bits above bit 3, which name no attribute; no mesh.",
                              format->GetInt()));
        return false;
    }
    // A count of 0 is accepted; "vertices" must then be empty.
    if (!vertexCount || !vertexCount->IsInt() || vertexCount->GetInt() < 0) {
        faults.Add(LOG_TAG("ReadMesh"), "vertexcount",
                   "member \"vertexcount\" is missing or not a 32-bit integer of 0 or more; no mesh.");
        return false;
    }
    if (!vertices || !vertices->IsArray()) {
        faults.Add(LOG_TAG("ReadMesh"), "vertices", "member \"vertices\" is missing or not an array; no mesh.");
        return false;
    }
    const uint32_t mask = static_cast<uint32_t>(format->GetInt());
    const uint32_t count = static_cast<uint32_t>(vertexCount->GetInt());
    const uint64_t floatsPerVertex = static_cast<uint64_t>(VertexFloatCount(mask));
    // The product is taken in 64 bits so a large count cannot wrap before the comparison. For
    // example, 3 vertices of 8 floats need exactly 24 numbers.
    const uint64_t needed = static_cast<uint64_t>(count) * floatsPerVertex;
    // The match must be exact: too many numbers are refused just like too few.
    if (vertices->Size() != needed) {
        faults.Add(LOG_TAG("ReadMesh"), "vertices",
                   FormatText("member \"vertices\" holds %u numbers, %llu needed for %u vertices of %llu floats; no "
                              "mesh.",
                              vertices->Size(), static_cast<unsigned long long>(needed), count,
                              static_cast<unsigned long long>(floatsPerVertex)));
        return false;
    }
    std::vector<float> vertexData(vertices->Size());
    for (rapidjson::SizeType i = 0; i < vertices->Size(); ++i) {
        const Value& number = (*vertices)[i];
        if (!number.IsNumber()) {
            faults.Add(LOG_TAG("ReadMesh"), "vertices",
                       FormatText("member \"vertices\": entry %u is not a number; no mesh.", i));
            return false;
        }
        // Each number is read as a double and passed through SaturatedFloat before it is stored as
        // a float.
        vertexData[i] = SaturatedFloat(number.GetDouble());
    }

    std::vector<uint32_t> indexData;
    // "indices" is optional. When it is absent, indexData stays empty and "indexcount" is not
    // read.
    if (indices != nullptr) {
        if (!indices->IsArray()) {
            faults.Add(LOG_TAG("ReadMesh"), "indices", "member \"indices\" is not an array; no mesh.");
            return false;
        }
        // With indices present, "indexcount" must exist and equal the array length; an empty array
        // with indexcount 0 passes.
        if (!indexCount || !indexCount->IsInt() || indexCount->GetInt() < 0 ||
            static_cast<uint32_t>(indexCount->GetInt()) != indices->Size()) {
            faults.Add(LOG_TAG("ReadMesh"), "indexcount",
                       FormatText("member \"indexcount\" is missing or differs from the %u entries of \"indices\"; "
                                  "no mesh.",
                                  indices->Size()));
            return false;
        }
        indexData.resize(indices->Size());
        for (rapidjson::SizeType i = 0; i < indices->Size(); ++i) {
            const Value& index = (*indices)[i];
            // IsUint rejects negatives and fractions, and every index must be below the vertex
            // count. With vertexcount 0, any entry at all fails.
            if (!index.IsUint() || index.GetUint() >= count) {
                faults.Add(LOG_TAG("ReadMesh"), "indices",
                           FormatText("member \"indices\": entry %u is not a vertex index below %u; no mesh.", i,
                                      count));
                return false;
            }
            indexData[i] = index.GetUint();
        }
    }

    // The payload is filled only here, after every check has passed.
    payload.formatMask = mask;
    payload.vertexCount = count;
    payload.vertices = std::move(vertexData);
    payload.indices = std::move(indexData);
    return true;
}

}  // namespace

// On success the node takes the image; otherwise it is marked failed. Its findings were already
// appended by ReadImage in either case.
void DeserializeTexturePayload(const rapidjson::Value& object, int id, TextureNode& node, PayloadFindings& findings) {
    ImagePayload image;
    if (ReadImage(object, id, image, findings)) {
        node.SetImage(std::move(image));
    } else {
        node.SetFailed();
    }
}

// Mirrors the texture path: the payload is moved in on success, and otherwise the node is marked
// failed with ReadMesh's finding already appended.
void DeserializeMeshPayload(const rapidjson::Value& object, int id, StaticMeshNode& mesh, PayloadFindings& findings) {
    MeshPayload payload;
    if (ReadMesh(object, id, payload, findings)) {
        mesh.SetPayload(std::move(payload));
    } else {
        mesh.SetFailed();
    }
}

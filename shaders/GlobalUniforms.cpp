/*
 * Describes each GlobalValues field in a row holding its name, id, value type and byte offset.
 * Rows end in a sentinel with id -1. FindByName walks the rows up to that sentinel, while TypeOf
 * and ValueOf index rows directly by id after bounding it by kGlobalUniformCount. ValueOf turns an
 * id into the field's address inside a GlobalValues. TextureOf reads a texture field's stored
 * pointer.
 */
#include "shaders/GlobalUniforms.h"

#include <type_traits>

// offsetof is only defined for standard-layout types, and ValueOf relies on those offsets.
static_assert(std::is_standard_layout_v<GlobalValues>, "GlobalValues must stay a plain record");

namespace {
// The one identifier supplies the row's name string, its id and the field whose offset is taken.
// Each global therefore needs an id constant and a GlobalValues field of the same name.
#define LUMO_GLOBAL_ROW(name, type) {#name, name, type, offsetof(GlobalValues, name)}
// TypeOf and ValueOf read kRows[id], so row i must carry id i.
const GlobalUniformInfo kRows[] = {
    LUMO_GLOBAL_ROW(gTime, kFloat),
    LUMO_GLOBAL_ROW(gCamera, kMatrix),
    LUMO_GLOBAL_ROW(gWorld, kMatrix),
    LUMO_GLOBAL_ROW(gView, kMatrix),
    LUMO_GLOBAL_ROW(gProjection, kMatrix),
    LUMO_GLOBAL_ROW(gTransformation, kMatrix),
    LUMO_GLOBAL_ROW(gSkylightCamera, kMatrix),
    LUMO_GLOBAL_ROW(gSkylightProjection, kMatrix),
    LUMO_GLOBAL_ROW(gSkylightTransformation, kMatrix),
    LUMO_GLOBAL_ROW(gSkylightTexture, kTexture),
    LUMO_GLOBAL_ROW(gSkylightTextureSizeRecip, kFloat),
    LUMO_GLOBAL_ROW(gSkylightDirection, kVec3),
    LUMO_GLOBAL_ROW(gSkylightColor, kVec3),
    LUMO_GLOBAL_ROW(gSkylightAmbient, kFloat),
    LUMO_GLOBAL_ROW(gSkylightSpread, kFloat),
    LUMO_GLOBAL_ROW(gSkylightSampleSpread, kFloat),
    LUMO_GLOBAL_ROW(gRenderTargetSize, kVec2),
    LUMO_GLOBAL_ROW(gRenderTargetSizeRecip, kVec2),
    LUMO_GLOBAL_ROW(gViewportSize, kVec2),
    LUMO_GLOBAL_ROW(gPixelSize, kVec2),
    LUMO_GLOBAL_ROW(gDiffuseColor, kVec4),
    LUMO_GLOBAL_ROW(gAmbientColor, kVec4),
    LUMO_GLOBAL_ROW(gDepthBias, kFloat),
    LUMO_GLOBAL_ROW(gDepthBufferSource, kTexture),
    LUMO_GLOBAL_ROW(gGBufferSourceA, kTexture),
    LUMO_GLOBAL_ROW(gGBufferSampleCount, kFloat),
    LUMO_GLOBAL_ROW(gSecondaryTexture, kTexture),
    LUMO_GLOBAL_ROW(gPPGauss, kTexture),
    LUMO_GLOBAL_ROW(gPPGaussPixelSize, kVec2),
    LUMO_GLOBAL_ROW(gPPGaussRelativeSize, kVec2),
    LUMO_GLOBAL_ROW(gPPDofEnabled, kFloat),
    LUMO_GLOBAL_ROW(gPPDofFocusDistance, kFloat),
    LUMO_GLOBAL_ROW(gPPDofBlur, kFloat),
    LUMO_GLOBAL_ROW(gDirectToScreen, kFloat),
    LUMO_GLOBAL_ROW(gDirectToSquare, kFloat),
    LUMO_GLOBAL_ROW(gSquareTexture1, kTexture),
    LUMO_GLOBAL_ROW(gSquareTexture2, kTexture),
    {"", -1, kNone, 0},
};
#undef LUMO_GLOBAL_ROW
// A global added without a row, or a row added without a global, stops the build here.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == kGlobalUniformCount + 1, "one row per global");
}  // namespace

const GlobalUniformInfo* GlobalUniformTable::Rows() { return kRows; }

int GlobalUniformTable::FindByName(std::string_view name) {
    // The empty name never matches, because the sentinel ends the loop before its name is
    // compared.
    for (const GlobalUniformInfo* row = kRows; row->id >= 0; ++row) {
        if (name == row->name) return row->id;
    }
    return -1;
}

ValueType GlobalUniformTable::TypeOf(int id) {
    // Out-of-range ids, the sentinel's -1 included, give kNone.
    return id >= 0 && id < kGlobalUniformCount ? kRows[id].valueType : kNone;
}

const void* GlobalUniformTable::ValueOf(const GlobalValues& values, int id) {
    if (id < 0 || id >= kGlobalUniformCount) return nullptr;
    // The row's byte offset is added to the record's address. For gTime, the result points at
    // values.gTime.
    return reinterpret_cast<const char*>(&values) + kRows[id].offset;
}

void* GlobalUniformTable::ValueOf(GlobalValues& values, int id) {
    // Reuses the const lookup; the result points into the non-const record passed in.
    return const_cast<void*>(ValueOf(static_cast<const GlobalValues&>(values), id));
}

const Texture* GlobalUniformTable::TextureOf(const GlobalValues& values, int id) {
    // The type check also rejects out-of-range ids, so the ValueOf on the next line is non-null.
    if (TypeOf(id) != kTexture) return nullptr;
    return *static_cast<const Texture* const*>(ValueOf(values, id));
}

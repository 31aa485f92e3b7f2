// The codes of the value types that flow through the graph, shared with the
// OpenGL layer's uniform reflection. The value representations are in
// graph/ValueTypes.h.
#pragma once

#include <iterator>
#include <type_traits>

enum class ValueType : int {
    kFloat = 0,
    kVec2 = 1,
    kVec3 = 2,
    kVec4 = 3,
    kUint = 4,
    kMatrix = 5,
    kString = 6,
    kTexture = 7,
    kNone = 8,
};
// The codes are in scope unqualified (kFloat …) but never convert to int
// by themselves.
using enum ValueType;

// What each value type is, in one row per code, for every module that names,
// sizes or dispatches on value types.
struct ValueTypeTraits {
    ValueType type;
    const char* name;      // in documents, stubs' reference and the tools: "float" … "texture", "none"
    const char* glslType;  // the GLSL type of a uniform or stub of the type; null where GLSL has none (string)
    int floatCount;        // floats a value holds: 1 to 4 for float … vec4, 16 for a matrix, 0 for the others
    int blockBytes;        // bytes of a member of the "Uniforms" block; 0 for types never in it
};

inline constexpr ValueTypeTraits kValueTypeTraits[] = {
    {kFloat, "float", "float", 1, 4},
    {kVec2, "vec2", "vec2", 2, 8},
    {kVec3, "vec3", "vec3", 3, 12},
    {kVec4, "vec4", "vec4", 4, 16},
    {kUint, "uint", "uint", 0, 4},
    {kMatrix, "matrix", "mat4", 16, 64},  // four columns of 16 bytes, the block's matrix stride
    {kString, "string", nullptr, 0, 0},
    {kTexture, "texture", "sampler2D", 0, 0},
    {kNone, "none", "void", 0, 0},
};
inline constexpr int kValueTypeCount = static_cast<int>(std::size(kValueTypeTraits));

constexpr bool TraitsFollowCodes() {
    for (int code = 0; code < kValueTypeCount; ++code)
        if (static_cast<int>(kValueTypeTraits[code].type) != code) return false;
    return true;
}
static_assert(TraitsFollowCodes(), "kValueTypeTraits must hold one row per code, in code order");

// The row of `type`. A code outside the enumeration (a corrupt value) gets
// a row that names no GLSL type and holds nothing, so that callers report
// it rather than read past the table.
inline constexpr ValueTypeTraits kUnknownValueType{kNone, "none", nullptr, 0, 0};
constexpr const ValueTypeTraits& TraitsOf(ValueType type) {
    const int code = static_cast<int>(type);
    return code >= 0 && code < kValueTypeCount ? kValueTypeTraits[code] : kUnknownValueType;
}

constexpr int FloatCount(ValueType type) { return TraitsOf(type).floatCount; }

// Calls `visit(std::integral_constant<ValueType, N>{})` with N = `type`, for
// code that needs the type at compile time (a ValueSlot<N> of a type known
// only at run time); a code outside the enumeration visits kNone.
template <class Visitor>
decltype(auto) VisitValueType(ValueType type, Visitor&& visit) {
    switch (type) {
        case kFloat: return visit(std::integral_constant<ValueType, kFloat>{});
        case kVec2: return visit(std::integral_constant<ValueType, kVec2>{});
        case kVec3: return visit(std::integral_constant<ValueType, kVec3>{});
        case kVec4: return visit(std::integral_constant<ValueType, kVec4>{});
        case kUint: return visit(std::integral_constant<ValueType, kUint>{});
        case kMatrix: return visit(std::integral_constant<ValueType, kMatrix>{});
        case kString: return visit(std::integral_constant<ValueType, kString>{});
        case kTexture: return visit(std::integral_constant<ValueType, kTexture>{});
        case kNone: break;
    }
    return visit(std::integral_constant<ValueType, kNone>{});
}

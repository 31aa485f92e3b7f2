// The codes of the value types that flow through the graph, shared with the
// OpenGL layer's uniform reflection. The value representations are in
// graph/ValueTypes.h.
#pragma once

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

// How many floats a value of the type holds: 1 to 4 for float … vec4, 16 for
// a matrix, 0 for the others.
constexpr int FloatCount(ValueType type) {
    switch (type) {
        case kFloat: return 1;
        case kVec2: return 2;
        case kVec3: return 3;
        case kVec4: return 4;
        case kMatrix: return 16;
        default: return 0;
    }
}

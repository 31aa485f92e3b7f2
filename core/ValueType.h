// The codes of the value types that flow through the graph, shared with the
// OpenGL layer's uniform reflection. The value representations are in
// graph/ValueTypes.h.
#pragma once

enum ValueType : int {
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

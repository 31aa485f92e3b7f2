// What the loader and the document editor make of JSON numbers.
#pragma once

#include <cfloat>
#include <cmath>

// JSON numbers are doubles; floats take them saturated, so an absurd value
// becomes an infinity instead of an undefined conversion.
inline float SaturatedFloat(double value) {
    if (std::isnan(value)) return static_cast<float>(value);
    if (value > FLT_MAX) return INFINITY;
    if (value < -FLT_MAX) return -INFINITY;
    return static_cast<float>(value);
}

// The members of a vector object, in order.
inline constexpr const char* kVectorMembers[] = {"x", "y", "z", "w"};

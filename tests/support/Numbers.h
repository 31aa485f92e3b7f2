// Values the tests of numeric slots and curves feed in.
#pragma once

#include <limits>

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

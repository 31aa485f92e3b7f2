#pragma once

// "WxH" on a command line: both sides whole numbers from 1 to maxSide.

#include <cstdlib>
#include <string>

inline bool ParseSize(const std::string& text, int maxSide, int& width, int& height) {
    char* end = nullptr;
    const long w = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != 'x') return false;
    const char* second = end + 1;
    const long h = std::strtol(second, &end, 10);
    if (end == second || *end != 0 || w < 1 || h < 1 || w > maxSide || h > maxSide) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

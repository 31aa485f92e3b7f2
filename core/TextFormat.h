// printf into a std::string, for texts whose length is not known in advance
// (findings and the log lines written for them).
#pragma once

#include <cstdarg>
#include <string>

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// `args` is used up, as by vprintf.
std::string FormatTextV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// The whole of a file, as the engine reads it (System::ReadFileQuietly: one
// read of its size), for the tests, whose own code is built without
// optimisation and reads screen dumps, sound files and videos of megabytes.
#pragma once

#include <filesystem>
#include <string>

#include "core/System.h"

// The bytes of the file at `path`; empty when it cannot be read.
inline std::string FileBytes(const std::filesystem::path& path) {
    return System::ReadFileQuietly(path.string()).value_or(std::string());
}

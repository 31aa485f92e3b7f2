// The whole of a file, read in one go through the stream's own bulk copy
// rather than a character at a time: the test program is built without
// optimisation, and screen dumps, sound files and videos run to megabytes.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// The bytes of the file at `path` from `offset` on; empty when it cannot be
// read.
inline std::string FileBytes(const std::filesystem::path& path, std::streamoff offset = 0) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string();
    if (offset > 0) in.seekg(offset);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

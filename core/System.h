// File access: whole-file reads and folder listings. Failures are logged and
// signalled by an empty result; nothing throws.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace System {

// Largest file the engine reads: sizes are kept in 32-bit counts.
constexpr unsigned long long kMaxFileSize = 0xFFFFFFFEull;

// Reads the whole file. The returned string holds the bytes untouched (its
// c_str() is the zero-terminated text callers parse). Empty on failure.
std::optional<std::string> ReadFile(const std::string& path);
// The same without a word (a file that may be missing for a moment, while
// an editor saves it); `report` false is ReadFileQuietly.
std::optional<std::string> ReadFileQuietly(const std::string& path);
std::optional<std::string> ReadFile(const std::string& path, bool report);

// Appends folder + name for every entry of `folder` (which ends in "/")
// whose name matches the shell pattern, "." and ".." included, in the order
// the operating system lists them. Returns false and logs when the folder
// cannot be read; the list is then unchanged.
bool ReadFilesInFolder(const std::string& folder, const std::string& pattern,
                       std::vector<std::string>& list);

}  // namespace System

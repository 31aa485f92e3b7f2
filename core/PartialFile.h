// Files that appear under their final name only when complete: they are
// written under "PATH.partial" beside it, flushed to the disk and renamed,
// so that neither a failed write (a full disk) nor an interruption nor a
// crash of the machine leaves a truncated file under PATH. The JPEG frames
// and the MP4 videos are written this way, and the documents the studio
// edits.
#pragma once

#include <string>
#include <string_view>

namespace System {

// "PATH.partial": where PATH is written until it is complete.
std::string PartialPath(const std::string& path);

// Flushes the complete file at PartialPath(path) to the disk and renames it
// to `path` (replacing a file there). On failure `error` says why, naming
// `path`, and the partial file is removed; `path` keeps what it held.
bool CommitPartialFile(const std::string& path, std::string& error);

// Writes `bytes` to PartialPath(path) and commits it: PATH holds either its
// old bytes or all of the new ones. On failure `error` says why.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace System

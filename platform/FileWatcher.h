// Tells which files of a folder changed, without waiting (Linux inotify).
//
//   Platform::FileWatcher watcher;
//   watcher.WatchFolder(".", false);            // the folder's own files
//   watcher.WatchFolder("engine/main", true);   // and every folder below it
//   std::vector<std::string> changed;
//   if (watcher.TakeChanges(changed)) ...       // once a frame
//
// A file counts as changed when it is written and closed, created, deleted,
// or renamed into or out of a watched folder, which is how editors that save
// through a temporary file replace it. Folders made below a recursive watch
// later are watched from then on.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace Platform {

class FileWatcher {
public:
    FileWatcher();
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // False (with the reason in GetLastError) when the folder cannot be
    // watched.
    bool WatchFolder(const std::string& folder, bool recursive);
    // Appends the paths ("folder/name", as the folder was given) that
    // changed since the last call, each once; false when none did.
    bool TakeChanges(std::vector<std::string>& paths);
    const std::string& GetLastError() const { return lastError; }

private:
    bool AddWatch(const std::string& folder, bool recursive);

    struct Watched {
        std::string folder;
        bool recursive = false;
    };
    int fd = -1;
    std::map<int, Watched> watches;  // by watch descriptor
    std::string lastError;
};

}  // namespace Platform

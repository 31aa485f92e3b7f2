/*
 * Watches folders through one non-blocking inotify descriptor opened at construction. WatchFolder
 * registers a folder, and with `recursive` also each subfolder found at that moment, mapping every
 * watch descriptor to its folder path. TakeChanges drains all queued events, turns each into
 * "folder/name", and starts watching folders created or moved in below a recursive watch. When
 * inotify_init1 fails, fd stays -1 and both public calls return false.
 */
#include "platform/FileWatcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace Platform {

namespace {
constexpr uint32_t kFileEvents = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM;
}

FileWatcher::FileWatcher() {
    fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) lastError = std::string("cannot watch files: ") + std::strerror(errno);
}

FileWatcher::~FileWatcher() {
    if (fd >= 0) close(fd);
}

bool FileWatcher::AddWatch(const std::string& folder, bool recursive) {
    // IN_ONLYDIR makes this fail for a path that is not a folder.
    const int wd = inotify_add_watch(fd, folder.c_str(), kFileEvents | IN_ONLYDIR);
    if (wd < 0) {
        lastError = "cannot watch \"" + folder + "\": " + std::strerror(errno);
        return false;
    }
    watches[wd] = Watched{folder, recursive};
    if (!recursive) return true;
    std::error_code error;
    // An iteration error ends the walk without failing the call; a subfolder that cannot be
    // watched only sets lastError.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error)) AddWatch(it->path().string(), true);
    }
    return true;
}

bool FileWatcher::WatchFolder(const std::string& folder, bool recursive) {
    if (fd < 0) return false;
    return AddWatch(folder, recursive);
}

bool FileWatcher::TakeChanges(std::vector<std::string>& paths) {
    if (fd < 0) return false;
    const size_t before = paths.size();
    alignas(inotify_event) char buffer[8192];
    while (true) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        // IN_NONBLOCK makes read return -1 with EAGAIN once the queue is empty; any other error
        // ends the loop too.
        if (got <= 0) break;  // EAGAIN: nothing more for now
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Each record is the fixed header followed by `len` bytes of padded name, so the
            // offset advances before any `continue`.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_IGNORED) {
                // The kernel dropped this watch (its folder was removed or unmounted), so its
                // descriptor may be handed out again for another folder.
                watches.erase(event->wd);
                continue;
            }
            const auto watched = watches.find(event->wd);
            // An event without a name concerns the watched folder itself, not a file in it.
            if (watched == watches.end() || event->len == 0) continue;
            const std::string path = watched->second.folder + "/" + event->name;
            if ((event->mask & IN_ISDIR) != 0) {
                // A new folder below a recursive watch: its stubs count too.
                if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0 && watched->second.recursive) AddWatch(path, true);
                continue;
            }
            // Only entries appended during this call are searched, so a file written twice yields
            // one path, while paths already in the vector are not checked.
            if (std::find(paths.begin() + static_cast<std::ptrdiff_t>(before), paths.end(), path) == paths.end())
                paths.push_back(path);
        }
    }
    return paths.size() > before;
}

}  // namespace Platform

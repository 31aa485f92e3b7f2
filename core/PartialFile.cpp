#include "core/PartialFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace System {

namespace {

// Makes the file's data durable: a rename that reached the disk before the
// data would otherwise leave an empty or short file under the final name
// after a crash. A full disk or an I/O error can also first show here.
bool SyncToDisk(const std::string& file, std::string& why) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    bool ok = fsync(fd) == 0;
    if (!ok) why = std::strerror(errno);
    if (close(fd) != 0 && ok) {
        ok = false;
        why = std::strerror(errno);
    }
    return ok;
}

}  // namespace

std::string PartialPath(const std::string& path) { return path + ".partial"; }

bool CommitPartialFile(const std::string& path, std::string& error) {
    const std::string partial = PartialPath(path);
    std::string why;
    if (!SyncToDisk(partial, why)) {
        error = "cannot write \"" + path + "\" (flushing \"" + partial + "\" to the disk): " + why;
    } else if (std::rename(partial.c_str(), path.c_str()) != 0) {
        error = "cannot rename \"" + partial + "\" to \"" + path + "\": " + std::strerror(errno);
    } else {
        return true;
    }
    std::remove(partial.c_str());
    return false;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
    const std::string partial = PartialPath(path);
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) {
        error = "cannot write \"" + partial + "\": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int writeErrno = errno;
    if (std::fclose(file) != 0 || !written) {
        error = "cannot write \"" + partial + "\": " + std::strerror(written ? errno : writeErrno);
        std::remove(partial.c_str());
        return false;
    }
    // A file that is replaced keeps its permissions.
    struct stat old;
    if (stat(path.c_str(), &old) == 0) chmod(partial.c_str(), old.st_mode & 07777);
    return CommitPartialFile(path, error);
}

}  // namespace System

// A small tmpfs mounted on a folder for the length of a test, to meet a full
// disk or a read-only folder for real. Mounting needs root (CI runs as root);
// where it is refused, WhyNot() says why and the test skips with it.
//
//   ScopedTmpfs disk(folder, 2 << 20);
//   if (!disk.WhyNot().empty()) GTEST_SKIP() << disk.WhyNot();
//   ... write what the run needs ...
//   disk.LeaveFree(40 << 10);   // or disk.MakeReadOnly()
//
// UnwritableFolder is a folder that nothing can be written into once sealed,
// for root too: a read-only tmpfs as root, a folder without write permission
// otherwise (root ignores permissions).
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class ScopedTmpfs {
public:
    // Mounts a tmpfs of `bytes` (rounded up to whole pages) on `folder`,
    // which is made when missing.
    ScopedTmpfs(const std::filesystem::path& folder, size_t bytes) : folder(folder) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            whyNot = "cannot mount a tmpfs on " + folder.string() + ": " + std::strerror(errno) +
                     " (the test needs root, as in CI)";
        }
    }
    // Unmounts, lazily: a file a crashed child still holds does not keep it.
    ~ScopedTmpfs() {
        if (whyNot.empty()) umount2(folder.c_str(), MNT_DETACH);
    }
    ScopedTmpfs(const ScopedTmpfs&) = delete;
    ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

    const std::string& WhyNot() const { return whyNot; }

    // Bytes that can still be written.
    size_t Free() const {
        struct statvfs info {};
        if (statvfs(folder.c_str(), &info) != 0) return 0;
        return static_cast<size_t>(info.f_bavail) * info.f_frsize;
    }

    // Fills the disk with a file of its own until `bytes` (in whole pages)
    // are left; false when less than that is free.
    bool LeaveFree(size_t bytes) {
        const size_t free = Free();
        if (free < bytes) return false;
        FILE* filler = std::fopen((folder / ".filler").c_str(), "ab");
        if (filler == nullptr) return false;
        const std::vector<char> block(65536, 'x');
        size_t left = free - bytes;
        bool ok = true;
        while (left > 0 && ok) {
            const size_t n = std::min(left, block.size());
            ok = std::fwrite(block.data(), 1, n, filler) == n;
            left -= n;
        }
        return std::fclose(filler) == 0 && ok;
    }

    // Remounts the tmpfs read-only: every file and folder in it stays
    // readable, nothing can be created or written (not even by root).
    bool MakeReadOnly() {
        return mount("tmpfs", folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                     options.c_str()) == 0;
    }

private:
    std::filesystem::path folder;
    std::string options;
    std::string whyNot;
};

class UnwritableFolder {
public:
    explicit UnwritableFolder(const std::filesystem::path& folder)
        : folder(folder), disk(geteuid() == 0 ? std::make_unique<ScopedTmpfs>(folder, 4 << 20) : nullptr) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
    }
    ~UnwritableFolder() {
        if (!disk) chmod(folder.c_str(), 0755);
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    // Empty when the folder can be sealed; otherwise why not (to skip with).
    std::string WhyNot() const { return disk ? disk->WhyNot() : ""; }
    // From here on nothing can be created or written in the folder.
    bool Seal() { return disk ? disk->MakeReadOnly() : chmod(folder.c_str(), 0555) == 0; }
    // The reason a write into the sealed folder fails, as strerror says it.
    const char* Reason() const { return disk ? std::strerror(EROFS) : std::strerror(EACCES); }

private:
    std::filesystem::path folder;
    std::unique_ptr<ScopedTmpfs> disk;
};

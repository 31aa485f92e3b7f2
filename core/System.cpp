#include "core/System.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/Logger.h"

namespace System {

namespace {
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A file or folder that cannot be read is a finding about it.
Diagnostic Unreadable(const std::string& path) {
    return MakeFinding(DiagnosticCodes::kUnreadableFile, path);
}
}  // namespace

std::optional<std::string> ReadFile(const std::string& path) { return ReadFile(path, true); }

std::optional<std::string> ReadFileQuietly(const std::string& path) { return ReadFile(path, false); }

std::optional<std::string> ReadFile(const std::string& path, bool report) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    // Folders open for reading on Linux, and some file systems report a huge
    // size for them; a folder is not a file that can be opened for read.
    struct stat status {};
    if (file && fstat(fileno(file.get()), &status) == 0 && S_ISDIR(status.st_mode)) file.reset();
    if (!file) {
        if (report)
            RaiseFinding(Unreadable(path), LOG_TAG("System::ReadFile"), "Cannot open file for read: %s", path.c_str());
        return std::nullopt;
    }
    long long length = -1;
    if (std::fseek(file.get(), 0, SEEK_END) == 0) length = ftello(file.get());
    if (length < 0 || static_cast<unsigned long long>(length) > kMaxFileSize ||
        std::fseek(file.get(), 0, SEEK_SET) != 0) {
        if (report) RaiseFinding(Unreadable(path), LOG_TAG("System::ReadFile"), "Cannot read file: %s", path.c_str());
        return std::nullopt;
    }
    std::string contents(static_cast<size_t>(length), '\0');
    size_t got = length ? std::fread(contents.data(), 1, contents.size(), file.get()) : 0;
    if (got != contents.size() || std::ferror(file.get())) {
        if (report) RaiseFinding(Unreadable(path), LOG_TAG("System::ReadFile"), "Cannot read file: %s", path.c_str());
        return std::nullopt;
    }
    if (report) LOG_INFO("System::ReadFile", "Reading file done: %s", path.c_str());
    return contents;
}

bool ReadFilesInFolder(const std::string& folder, const std::string& pattern,
                       std::vector<std::string>& list) {
    // Listed by path, never by changing the process's working directory.
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) {
        RaiseFinding(Unreadable(folder), LOG_TAG("System::ReadFilesInFolder"), "Cannot read folder: %s",
                     folder.c_str());
        return false;
    }
    while (const dirent* entry = readdir(dir)) {
        if (fnmatch(pattern.c_str(), entry->d_name, 0) == 0) {
            list.push_back(folder + entry->d_name);
        }
    }
    closedir(dir);
    return true;
}

}  // namespace System

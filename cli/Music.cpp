/*
 * Picks a video's music file. A given path is used as it is. Otherwise kMusicFile beside the
 * document is tried, then kMusicFile in the current folder, and "" when neither exists; filesystem
 * errors count as not found.
 */
#include "cli/Music.h"

#include <filesystem>
#include <system_error>

#include "cli/Commands.h"

std::string FindMusic(const std::string& given, const std::string& document) {
    if (!given.empty()) return given;
    std::error_code ignored;
    if (!document.empty()) {
        const std::filesystem::path beside = std::filesystem::path(document).parent_path() / kMusicFile;
        if (std::filesystem::is_regular_file(beside, ignored)) return beside.string();
    }
    if (std::filesystem::is_regular_file(kMusicFile, ignored)) return kMusicFile;
    return "";
}

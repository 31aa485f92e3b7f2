// Checks that what a run left in a folder is whole: no file still under its
// temporary name (".partial"), every JPEG decodes to its last row, every MP4
// is read and decoded by Debian's ffprobe and ffmpeg from start to end
// without a complaint. For the tests of a full disk or an unwritable folder.
//
//   EXPECT_EQ(WrittenFiles::Problems(folder), "");
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/JpegImage.h"
#include "tests/support/MediaProbe.h"

namespace WrittenFiles {

// What is wrong with the files directly in `folder`, one line each; empty
// when every file is whole. Names starting with a dot (a test's own) are
// not looked at.
inline std::string Problems(const std::filesystem::path& folder) {
    std::string problems;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        const std::string name = entry.path().filename().string();
        const std::string extension = entry.path().extension().string();
        if (name.front() == '.' || !entry.is_regular_file()) continue;
        if (extension == ".partial") {
            problems += name + ": left under its temporary name\n";
        } else if (extension == ".jpeg") {
            // A JPEG cut short decodes with a warning, which fails the load.
            const JpegImage image = JpegImage::Load(entry.path().string());
            if (!image.error.empty()) problems += name + ": " + image.error + "\n";
        } else if (extension == ".mp4") {
            const MediaProbe::Streams streams = MediaProbe::Probe(entry.path().string());
            // Its complaints on standard output (Capture drops standard error).
            const std::string errors = MediaProbe::Capture("{ ffmpeg -nostdin -v error -i '" + entry.path().string() +
                                                           "' -f null - 2>&1; }");
            if (streams.count == 0 || streams.VideoNumber("nb_read_frames") < 1 || !errors.empty())
                problems += name + ": not a whole video (" + errors + ")\n";
        }
    }
    return problems;
}

// Regular files directly in `folder` whose names end with `extension`.
inline int Count(const std::filesystem::path& folder, const std::string& extension) {
    int n = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        if (entry.is_regular_file() && entry.path().extension() == extension) ++n;
    return n;
}

}  // namespace WrittenFiles

// The video tests' production (tests/support/make_flash_production.py): a grey
// that rises every frame, a flash and a click in its music at 2 seconds.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/MediaProbe.h"
#include "tests/support/TestMusic.h"

// Writes "demo.lumo" and "demo.mp3" into `folder`; false when sox, lame,
// ffmpeg or ffprobe is missing or the script fails.
inline bool MakeFlashProduction(const std::filesystem::path& folder) {
    const std::string script = std::string(LUMO_SOURCE_DIR) + "/tests/support/make_flash_production.py";
    return TestMusic::WhyUnavailable().empty() && MediaProbe::HaveTools() &&
           std::system(("python3 '" + script + "' '" + folder.string() + "'").c_str()) == 0;
}

inline constexpr const char* kFlashProductionNeeds =
    "needs sox, lame, ffmpeg and ffprobe (scripts/install-deps.sh installs them)";

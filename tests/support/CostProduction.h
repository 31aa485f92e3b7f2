// The production whose frames cost very different amounts
// (tests/support/make-cost-production.py): at 15 frames a second, frames 0-59
// draw 600 full-screen layers with "costly pass", 60-89 one layer with
// "cheap pass", and 90-120 a feedback effect that builds on each frame
// before.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// Writes "demo.lumo" into `folder`; false when the script fails.
inline bool MakeCostProduction(const std::filesystem::path& folder) {
    const std::string script = std::string(LUMO_SOURCE_DIR) + "/tests/support/make-cost-production.py";
    return std::system(("python3 '" + script + "' '" + folder.string() + "'").c_str()) == 0;
}

// A short MP3 made at test time with sox and lame (a 440 Hz sine), for tests
// of the music path. Tests skip when the tools are not installed.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace TestMusic {

inline bool HaveTool(const char* name) {
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// Empty when sox or lame is missing.
inline std::string WhyUnavailable() {
    if (!HaveTool("sox")) return "sox is not installed (tools/install-deps.sh installs it)";
    if (!HaveTool("lame")) return "lame is not installed (tools/install-deps.sh installs it)";
    return "";
}

// Writes `seconds` of a 440 Hz stereo sine at half amplitude to `mp3`.
inline bool Make(const std::filesystem::path& mp3, double seconds = 2.0) {
    const std::filesystem::path wav = mp3.parent_path() / (mp3.stem().string() + "-source.wav");
    const std::string command = "sox -n -r 44100 -c 2 '" + wav.string() + "' synth " + std::to_string(seconds) +
                                " sine 440 vol 0.5 && lame --quiet -b 128 '" + wav.string() + "' '" +
                                mp3.string() + "'";
    const bool made = std::system(command.c_str()) == 0 && std::filesystem::exists(mp3);
    std::filesystem::remove(wav);
    return made;
}

}  // namespace TestMusic

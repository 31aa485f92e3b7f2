// A short MP3 made at test time with sox and lame (a 440 Hz sine), for tests
// of the music path. Tests skip when the tools are not installed.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "tests/support/FileBytes.h"

namespace TestMusic {

inline bool HaveTool(const char* name) {
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// Empty when sox or lame is missing.
inline std::string WhyUnavailable() {
    if (!HaveTool("sox")) return "sox is not installed (scripts/install-deps.sh installs it)";
    if (!HaveTool("lame")) return "lame is not installed (scripts/install-deps.sh installs it)";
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

// The 16-bit samples of a raw file written by SDL's disk audio driver.
inline std::vector<int16_t> ReadSamples(const std::filesystem::path& path) {
    const std::string bytes = FileBytes(path);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                          (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    return samples;
}

// Samples louder than a quarter of full scale: the half-amplitude sine
// reaches about 16000, silence 0.
inline size_t LoudSamples(const std::vector<int16_t>& samples) {
    size_t n = 0;
    for (int16_t s : samples) n += s > 8000 || s < -8000;
    return n;
}

}  // namespace TestMusic

// Looks at a video file as a player does, with Debian's ffprobe and ffmpeg:
// its streams, its frames as small grey images, its sound as samples.
//
//   MediaProbe probe("out.mp4");
//   EXPECT_EQ(probe.Video("codec_name"), "h264");
//   std::vector<std::vector<uint8_t>> frames = DecodeGreyFrames("out.mp4");
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace MediaProbe {

inline bool HaveTools() {
    return std::system("command -v ffprobe >/dev/null 2>&1 && command -v ffmpeg >/dev/null 2>&1") == 0;
}

// Standard output of a shell command (standard error dropped).
inline std::string Capture(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
    return out;
}

// What ffprobe says of the file's first video and first audio stream (with
// the frames counted by decoding), as "key" -> "value".
struct Streams {
    std::map<std::string, std::string> video;
    std::map<std::string, std::string> audio;
    int count = 0;  // streams in the file
    std::string Video(const std::string& key) const { return Get(video, key); }
    std::string Audio(const std::string& key) const { return Get(audio, key); }
    double VideoNumber(const std::string& key) const { return std::atof(Video(key).c_str()); }
    double AudioNumber(const std::string& key) const { return std::atof(Audio(key).c_str()); }

private:
    static std::string Get(const std::map<std::string, std::string>& m, const std::string& key) {
        const auto found = m.find(key);
        return found == m.end() ? "" : found->second;
    }
};

// ffprobe's "flat" output: streams.stream.N.KEY="VALUE".
inline Streams Probe(const std::string& path) {
    Streams streams;
    const std::string text = Capture("ffprobe -v error -count_frames -show_streams -of flat '" + path + "'");
    std::map<int, std::map<std::string, std::string>> byIndex;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::string prefix = "streams.stream.";
        const size_t equals = line.find('=');
        if (line.rfind(prefix, 0) != 0 || equals == std::string::npos) continue;
        const size_t dot = line.find('.', prefix.size());
        if (dot == std::string::npos || dot > equals) continue;
        const int index = std::atoi(line.substr(prefix.size(), dot - prefix.size()).c_str());
        std::string value = line.substr(equals + 1);
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        byIndex[index][line.substr(dot + 1, equals - dot - 1)] = value;
    }
    streams.count = static_cast<int>(byIndex.size());
    for (auto& [index, entries] : byIndex) {
        if (entries["codec_type"] == "video" && streams.video.empty()) streams.video = entries;
        if (entries["codec_type"] == "audio" && streams.audio.empty()) streams.audio = entries;
    }
    return streams;
}

constexpr int kGreyWidth = 16;
constexpr int kGreyHeight = 9;

// Every frame of the video, in order, scaled to 16 × 9 grey levels.
inline std::vector<std::vector<uint8_t>> DecodeGreyFrames(const std::string& path) {
    const std::string raw = Capture("ffmpeg -v error -i '" + path + "' -map 0:v:0 -vf scale=" +
                                    std::to_string(kGreyWidth) + ":" + std::to_string(kGreyHeight) +
                                    " -f rawvideo -pix_fmt gray -");
    const size_t size = kGreyWidth * kGreyHeight;
    std::vector<std::vector<uint8_t>> frames;
    for (size_t at = 0; at + size <= raw.size(); at += size) frames.emplace_back(raw.begin() + at, raw.begin() + at + size);
    return frames;
}

inline double Mean(const std::vector<uint8_t>& grey) {
    double sum = 0;
    for (uint8_t v : grey) sum += v;
    return grey.empty() ? 0.0 : sum / grey.size();
}

constexpr int kSampleRate = 44100;

// The first audio stream decoded to mono 16-bit samples at 44.1 kHz, from
// its first sample (which lies at the stream's start_time).
inline std::vector<int16_t> DecodeSamples(const std::string& path) {
    const std::string raw = Capture("ffmpeg -v error -i '" + path + "' -map 0:a:0 -ac 1 -ar " +
                                    std::to_string(kSampleRate) + " -f s16le -");
    std::vector<int16_t> samples(raw.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(raw[2 * i]) | (static_cast<uint8_t>(raw[2 * i + 1]) << 8));
    return samples;
}

}  // namespace MediaProbe

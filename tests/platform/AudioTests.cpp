#include "platform/Audio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestMusic.h"

namespace {

namespace fs = std::filesystem;

// Sets environment variables for the life of the object, then restores them
// (SDL reads SDL_AUDIODRIVER and SDL_DISKAUDIOFILE when audio starts).
class ScopedEnvironment {
public:
    void Set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        setenv(name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("lumo-audio-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(AudioTest, TheDiskDeviceReceivesTheMusicItPlays) {
    const std::string missing = TestMusic::WhyUnavailable();
    if (!missing.empty()) GTEST_SKIP() << missing;
    const fs::path mp3 = dir / "music.mp3";
    ASSERT_TRUE(TestMusic::Make(mp3));
    const fs::path raw = dir / "out.raw";

    ScopedEnvironment environment;
    environment.Set("SDL_AUDIODRIVER", "disk");
    environment.Set("SDL_DISKAUDIOFILE", raw.string());
    {
        Platform::Audio audio;
        ASSERT_TRUE(audio.Start()) << audio.GetLastError();
        EXPECT_EQ(audio.GetDriverName(), "disk");
        ASSERT_TRUE(audio.OpenDevice(Platform::Audio::kFrequency)) << audio.GetLastError();
        ASSERT_TRUE(audio.LoadMusic(mp3.string())) << audio.GetLastError();
        ASSERT_TRUE(audio.PlayMusicFromStart()) << audio.GetLastError();
        EXPECT_TRUE(audio.IsMusicPlaying());
        // The disk device writes at the pace of a real card; wait until a
        // good part of the tone has arrived (the bound only stops a hang).
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (TestMusic::LoudSamples(TestMusic::ReadSamples(raw)) < 20000 &&
               std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Closing the device flushed and closed the file.
    const std::vector<int16_t> samples = TestMusic::ReadSamples(raw);
    EXPECT_GE(TestMusic::LoudSamples(samples), 20000u) << samples.size() << " samples written";
}

// A machine without a usable device: every step fails with a reason, and
// nothing crashes, neither the steps nor the clean-up.
TEST_F(AudioTest, WithoutADeviceEveryStepFailsCleanly) {
    struct Case {
        const char* what;
        const char* driver;
        bool starts;
        const char* reason;  // part of the first failure's message
    };
    std::vector<Case> cases = {
        {"unknown driver", "no-such-driver", false, "cannot start the audio driver"},
    };
    // ALSA with no sound card starts but has no device to open.
    std::error_code ignored;
    const bool noSoundCard = !fs::exists("/dev/snd", ignored) || fs::is_empty("/dev/snd", ignored);
    if (noSoundCard) cases.push_back({"ALSA without a sound card", "alsa", true, "cannot open the audio device"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnvironment environment;
        environment.Set("SDL_AUDIODRIVER", c.driver);
        Platform::Audio audio;
        const bool started = audio.Start();
        // ALSA may also be missing from this SDL build: then it cannot start.
        if (c.starts && !started) {
            EXPECT_NE(audio.GetLastError().find("cannot start"), std::string::npos) << audio.GetLastError();
        } else {
            EXPECT_EQ(started, c.starts) << audio.GetLastError();
        }
        EXPECT_FALSE(audio.OpenDevice(Platform::Audio::kFrequency));
        EXPECT_NE(audio.GetLastError().find(started ? c.reason : "not started"), std::string::npos)
            << audio.GetLastError();
        EXPECT_FALSE(audio.IsDeviceOpen());
        EXPECT_FALSE(audio.LoadMusic((dir / "music.mp3").string()));
        EXPECT_FALSE(audio.HasMusic());
        EXPECT_FALSE(audio.PlayMusicFromStart());
        EXPECT_FALSE(audio.IsMusicPlaying());
    }
    if (!noSoundCard) std::cout << "[          ] this machine has a sound card: only the unknown driver was tried\n";
}

// The MP3 decoder's own notes never reach the console: not for a file that
// is not an MP3, nor for damaged frames met as the music plays (they play
// as the decoder can make them, and the music goes on to its end).
TEST_F(AudioTest, TheDecoderKeepsItsOwnNotesToItself) {
    const std::string missing = TestMusic::WhyUnavailable();
    if (!missing.empty()) GTEST_SKIP() << missing;
    const fs::path mp3 = dir / "damaged.mp3";
    ASSERT_TRUE(TestMusic::Make(mp3, 1.5));
    {
        // A run of bytes that are no frame header, a third of the way in,
        // shorter than the decoder searches for the next frame.
        std::fstream file(mp3, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(fs::file_size(mp3) / 3));
        for (int i = 0; i < 500; ++i) file.put(static_cast<char>(i * 37 + 11));
    }
    std::ofstream(dir / "text.mp3") << "this is not an MP3 file\n";
    const fs::path raw = dir / "out.raw";
    ScopedEnvironment environment;
    environment.Set("SDL_AUDIODRIVER", "disk");
    environment.Set("SDL_DISKAUDIOFILE", raw.string());
    testing::internal::CaptureStderr();
    {
        Platform::Audio audio;
        ASSERT_TRUE(audio.Start()) << audio.GetLastError();
        ASSERT_TRUE(audio.OpenDevice(Platform::Audio::kFrequency)) << audio.GetLastError();
        EXPECT_FALSE(audio.LoadMusic((dir / "text.mp3").string()));
        ASSERT_TRUE(audio.LoadMusic(mp3.string())) << audio.GetLastError();
        ASSERT_TRUE(audio.PlayMusicFromStart()) << audio.GetLastError();
        // Until the decoder has read past the damage to the end (the bound
        // only stops a hang).
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (audio.IsMusicPlaying() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(audio.IsMusicPlaying()) << "the music did not reach its end";
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    // SDL's disk driver says where it writes; nothing else may be printed.
    std::string others;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);)
        if (line.find("disk") == std::string::npos && line.find("Writing to file") == std::string::npos)
            others += line + "\n";
    EXPECT_EQ(others, "");
    // Two thirds of the tone's loud samples: it played on past the damage.
    EXPECT_GE(TestMusic::LoudSamples(TestMusic::ReadSamples(raw)), 60000u);
}

TEST_F(AudioTest, MusicThatCannotBeLoadedIsReportedAndNotPlayed) {
    ScopedEnvironment environment;
    environment.Set("SDL_AUDIODRIVER", "dummy");
    std::ofstream(dir / "not-music.mp3") << "this is not an MP3 file";
    struct Case {
        const char* what;
        fs::path file;
    };
    const Case cases[] = {
        {"missing file", dir / "missing.mp3"},
        {"not music", dir / "not-music.mp3"},
    };
    Platform::Audio audio;
    ASSERT_TRUE(audio.Start()) << audio.GetLastError();
    ASSERT_TRUE(audio.OpenDevice(Platform::Audio::kFrequency)) << audio.GetLastError();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(audio.LoadMusic(c.file.string()));
        EXPECT_NE(audio.GetLastError().find(c.file.string()), std::string::npos) << audio.GetLastError();
        EXPECT_FALSE(audio.HasMusic());
        EXPECT_FALSE(audio.PlayMusicFromStart());
    }
}

}  // namespace

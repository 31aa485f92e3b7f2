#include "platform/Audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>
#include <mpg123.h>

#include <algorithm>
#include <atomic>
#include <mutex>

// The mixer's MP3 decoder, libmpg123, prints its own notes and errors on
// standard error when it meets a damaged frame ("Note: Illegal
// Audio-MPEG-Header ...", "Trying to resync..."): words of no use to an
// author, between lumo's own lines. The mixer is linked to the library and
// makes each decoder through mpg123_new, which a program's own definition
// stands in for; this one makes the decoder with the library's function and
// asks it to keep quiet. What the music file holds is told by lumo's own
// check of it.
extern "C" mpg123_handle* mpg123_new(const char* decoder, int* error) {
    using MakeDecoder = mpg123_handle* (*)(const char*, int*);
    static const auto make = reinterpret_cast<MakeDecoder>(dlsym(RTLD_NEXT, "mpg123_new"));
    if (make == nullptr) {
        if (error != nullptr) *error = MPG123_ERR;
        return nullptr;
    }
    mpg123_handle* handle = make(decoder, error);
    if (handle != nullptr) mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    return handle;
}

namespace Platform {

namespace {
constexpr int kChunkSize = 2048;  // sample frames per mixing step: about 46 ms at 44100 Hz
constexpr int kPlayOnce = 1;
}  // namespace

// Follows the music as the mixer hands it to the device: after each block
// of samples is mixed, on the audio thread (the mixer's post-mix callback),
// it reads the music decoder's position, which is then the end of that
// block, and stamps the block with the clock.
struct Audio::Clock {
    std::mutex mutex;
    Mix_Music* music = nullptr;
    double blockEnd = 0.0;         // the music's position at the end of the last block
    double blockLength = 0.0;      // that block's length in seconds
    bool hasBlock = false;         // a block went out since counting (re)started
    uint64_t lastBlockCounter = 0; // SDL_GetPerformanceCounter() as the device took the last block
    bool counting = false;         // the music plays (not paused, not ended)
    std::atomic<bool> ended{false};
    // Sample frames of the music handed to the device since it was opened.
    std::atomic<uint64_t> musicFrames{0};
    int bytesPerFrame = 4;
    double frequency = kFrequency;

    // The one clock whose music is playing: the mixer's "music finished"
    // hook has no user pointer.
    static std::atomic<Clock*>& Playing() {
        static std::atomic<Clock*> playing{nullptr};
        return playing;
    }
    static void OnMusicFinished() {
        if (Clock* clock = Playing().load()) clock->ended = true;
    }
    static void OnBlockMixed(void* userData, Uint8*, int length) {
        auto* clock = static_cast<Clock*>(userData);
        std::lock_guard<std::mutex> lock(clock->mutex);
        clock->lastBlockCounter = SDL_GetPerformanceCounter();
        if (!clock->counting || clock->ended || clock->music == nullptr) return;
        // The mixer holds its (recursive) lock around this callback; asking
        // for the position takes it again on the same thread.
        const double end = Mix_GetMusicPosition(clock->music);
        const int frames = length / clock->bytesPerFrame;
        clock->musicFrames += static_cast<uint64_t>(frames);
        if (end < 0.0) return;  // a decoder that cannot tell
        clock->blockEnd = end;
        clock->blockLength = static_cast<double>(frames) / clock->frequency;
        clock->hasBlock = true;
    }
    // Following starts anew (or stops) for `playing`.
    void Restart(Mix_Music* playing, bool count) {
        std::lock_guard<std::mutex> lock(mutex);
        music = playing;
        hasBlock = false;
        counting = count;
        ended = false;
    }
};

Audio::Audio() = default;

Audio::~Audio() {
    if (clock) {
        Mix_SetPostMix(nullptr, nullptr);
        Mix_HookMusicFinished(nullptr);
        Clock* expected = clock.get();
        Clock::Playing().compare_exchange_strong(expected, nullptr);
    }
    if (music != nullptr) {
        Mix_HaltMusic();
        Mix_FreeMusic(music);
    }
    if (deviceOpen) Mix_CloseAudio();
    if (mixerStarted) Mix_Quit();
    if (started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool Audio::Fail(const std::string& what) {
    const char* reason = SDL_GetError();
    lastError = what;
    if (reason != nullptr && reason[0] != '\0') lastError += std::string(": ") + reason;
    SDL_ClearError();
    return false;
}

bool Audio::Start() {
    if (started) return true;
    SDL_ClearError();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Fail("cannot start the audio driver");
    started = true;
    return true;
}

std::vector<std::string> Audio::ListOutputDevices() const {
    std::vector<std::string> names;
    if (!started) return names;
    int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        names.emplace_back(name != nullptr ? name : "");
    }
    return names;
}

bool Audio::OpenDevice(int frequency) {
    if (!started) {
        lastError = "the audio driver is not started";
        return false;
    }
    if (deviceOpen) return true;
    if (!mixerStarted) {
        // Loads the MP3 decoder up front; a missing decoder shows up in
        // LoadMusic with its own reason.
        Mix_Init(MIX_INIT_MP3);
        mixerStarted = true;
    }
    SDL_ClearError();
    if (Mix_OpenAudio(frequency, AUDIO_S16SYS, kChannels, kChunkSize) != 0)
        return Fail("cannot open the audio device");
    deviceOpen = true;
    int openedFrequency = frequency;
    Uint16 format = AUDIO_S16SYS;
    int channels = kChannels;
    Mix_QuerySpec(&openedFrequency, &format, &channels);
    clock = std::make_unique<Clock>();
    clock->frequency = openedFrequency > 0 ? openedFrequency : frequency;
    clock->bytesPerFrame = std::max(1, channels) * static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8);
    clock->lastBlockCounter = SDL_GetPerformanceCounter();  // a device that never asks for a block is noticed too
    Clock::Playing() = clock.get();
    Mix_HookMusicFinished(&Clock::OnMusicFinished);
    Mix_SetPostMix(&Clock::OnBlockMixed, clock.get());
    return true;
}

bool Audio::LoadMusic(const std::string& path) {
    if (!deviceOpen) {
        lastError = "the audio device is not open";
        return false;
    }
    if (music != nullptr) {
        if (clock) clock->Restart(nullptr, false);
        Mix_HaltMusic();
        Mix_FreeMusic(music);
        music = nullptr;
    }
    SDL_ClearError();
    music = Mix_LoadMUS(path.c_str());
    if (music == nullptr) return Fail("cannot load \"" + path + "\"");
    return true;
}

bool Audio::PlayMusicFromStart() {
    if (music == nullptr) {
        lastError = "no music is loaded";
        return false;
    }
    return PlayMusicFrom(0.0);
}

bool Audio::PlayMusicFrom(double seconds) {
    if (music == nullptr) {
        lastError = "no music is loaded";
        return false;
    }
    SDL_ClearError();
    // Blocks mixed while the music moves are not followed: the first one
    // followed is mixed from the new position.
    if (clock) clock->Restart(nullptr, false);
    const int failed =
        seconds > 0.0 ? Mix_FadeInMusicPos(music, kPlayOnce, 0, seconds) : Mix_PlayMusic(music, kPlayOnce);
    if (failed != 0) return Fail("cannot play the music");
    Mix_ResumeMusic();  // after a pause
    if (clock) clock->Restart(music, true);
    return true;
}

void Audio::PauseMusic() {
    if (music == nullptr) return;
    if (clock) clock->Restart(nullptr, false);
    Mix_PauseMusic();
}

bool Audio::GetMusicPosition(MusicPosition& position) const {
    if (!clock) return false;
    std::lock_guard<std::mutex> lock(clock->mutex);
    const double counterFrequency = static_cast<double>(SDL_GetPerformanceFrequency());
    const uint64_t now = SDL_GetPerformanceCounter();
    position.sinceLastBlock = static_cast<double>(now - clock->lastBlockCounter) / counterFrequency;
    if (!clock->counting || clock->ended || !clock->hasBlock) return false;
    position.seconds = clock->blockEnd - clock->blockLength + std::min(position.sinceLastBlock, clock->blockLength);
    return true;
}

uint64_t Audio::GetMusicFramesPlayed() const { return clock ? clock->musicFrames.load() : 0; }

double Audio::GetMusicLength() const {
    if (music == nullptr) return 0.0;
    const double length = Mix_MusicDuration(music);
    return length > 0.0 ? length : 0.0;
}

bool Audio::IsMusicPlaying() const { return deviceOpen && Mix_PlayingMusic() != 0; }

std::string Audio::GetDriverName() const {
    const char* name = started ? SDL_GetCurrentAudioDriver() : nullptr;
    return name != nullptr ? name : "";
}

}  // namespace Platform

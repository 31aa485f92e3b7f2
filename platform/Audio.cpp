#include "platform/Audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

namespace Platform {

namespace {
constexpr int kChunkSize = 2048;  // sample frames per mixing step: about 46 ms at 44100 Hz
constexpr int kPlayOnce = 1;
}  // namespace

Audio::~Audio() {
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
    return true;
}

bool Audio::LoadMusic(const std::string& path) {
    if (!deviceOpen) {
        lastError = "the audio device is not open";
        return false;
    }
    if (music != nullptr) {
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
    SDL_ClearError();
    if (Mix_PlayMusic(music, kPlayOnce) != 0) return Fail("cannot play the music");
    return true;
}

bool Audio::IsMusicPlaying() const { return deviceOpen && Mix_PlayingMusic() != 0; }

std::string Audio::GetDriverName() const {
    const char* name = started ? SDL_GetCurrentAudioDriver() : nullptr;
    return name != nullptr ? name : "";
}

}  // namespace Platform

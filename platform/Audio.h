// Music playback: the audio driver, its output device and one music file.
//
// The only part of the program that talks to the sound system (SDL2 audio
// with SDL2_mixer for decoding and mixing). The player uses it in four steps:
//   Platform::Audio audio;
//   if (audio.Start()) for (name : audio.ListOutputDevices()) ...  // log them
//   audio.OpenDevice(44100) && audio.LoadMusic("demo.mp3");         // start-up
//   audio.PlayMusicFromStart();                                     // right before the frame loop
// and frees everything when the object goes away. Every step returns false
// on failure and leaves the reason in GetLastError(); nothing is logged here,
// so the caller decides how loud a failure is. A machine without a sound
// device fails in OpenDevice (ALSA finds no card); the music then simply does
// not play.
//
// Without a sound card, SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=out.raw opens a
// device that writes the mixed output (signed 16-bit, interleaved, at the
// opened rate) to a file; SDL_AUDIODRIVER=dummy one that discards it.
#pragma once

#include <string>
#include <vector>

struct _Mix_Music;

namespace Platform {

class Audio {
public:
    static constexpr int kFrequency = 44100;
    static constexpr int kChannels = 2;

    Audio() = default;
    // Stops the music and frees it, closes the device and stops the driver.
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // Starts the audio driver (the one SDL picks, or SDL_AUDIODRIVER).
    bool Start();
    // Names of the driver's output devices, in the driver's order; empty
    // when it has none or cannot list them. Needs Start.
    std::vector<std::string> ListOutputDevices() const;
    // Opens the default output device at `frequency` Hz, stereo, 16-bit.
    // Needs Start.
    bool OpenDevice(int frequency = kFrequency);
    // Loads (and decodes on the fly) a music file: MP3, Ogg, WAV, FLAC...
    // Needs OpenDevice.
    bool LoadMusic(const std::string& path);
    // Plays the loaded music once from its start; it starts at once.
    bool PlayMusicFromStart();

    bool IsStarted() const { return started; }
    bool IsDeviceOpen() const { return deviceOpen; }
    bool HasMusic() const { return music != nullptr; }
    bool IsMusicPlaying() const;
    // The driver in use ("alsa", "pulseaudio", "disk"...), empty before Start.
    std::string GetDriverName() const;
    // Why the last failed step failed.
    const std::string& GetLastError() const { return lastError; }

private:
    bool Fail(const std::string& what);

    _Mix_Music* music = nullptr;
    bool started = false;
    bool mixerStarted = false;
    bool deviceOpen = false;
    std::string lastError;
};

}  // namespace Platform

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

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct _Mix_Music;

namespace Platform {

class Audio {
public:
    static constexpr int kFrequency = 44100;
    static constexpr int kChannels = 2;

    Audio();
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
    // Plays the loaded music once from `seconds` into it (also after it
    // ended, or while paused: it then stays paused at that point).
    bool PlayMusicFrom(double seconds);
    // Pauses and resumes the music where it is.
    void PauseMusic();
    void ResumeMusic();

    // Where the music is, as heard, in seconds from its start: the start of
    // the block of samples handed to the device last, plus the time since
    // then (up to the block's length). Blocks go out about every 46 ms,
    // each the moment the device asks for it; between them this runs on the
    // clock. False while nothing has gone out since the music was started,
    // moved or resumed, or once it ended or was paused; `sinceLastBlock`
    // tells how long ago the device took a block (since the device was
    // opened, before the first): a device that stops asking for blocks is
    // a lost device.
    struct MusicPosition {
        double seconds = 0.0;
        double sinceLastBlock = 0.0;
    };
    bool GetMusicPosition(MusicPosition& position) const;
    // Sample frames (one sample per channel) of the music handed to the
    // device since it was opened: what was played, as opposed to what the
    // clock says should have been.
    uint64_t GetMusicFramesPlayed() const;

    bool IsStarted() const { return started; }
    bool IsDeviceOpen() const { return deviceOpen; }
    bool HasMusic() const { return music != nullptr; }
    bool IsMusicPlaying() const;
    // The driver in use ("alsa", "pulseaudio", "disk"...), empty before Start.
    std::string GetDriverName() const;
    // Why the last failed step failed.
    const std::string& GetLastError() const { return lastError; }

    // The music's length in seconds; 0 when unknown or without music.
    double GetMusicLength() const;

private:
    bool Fail(const std::string& what);
    struct Clock;

    _Mix_Music* music = nullptr;
    bool started = false;
    bool mixerStarted = false;
    bool deviceOpen = false;
    int deviceFrequency = kFrequency;
    std::unique_ptr<Clock> clock;
    std::string lastError;
};

}  // namespace Platform

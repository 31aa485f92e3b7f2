// What a music file is, read without playing it: whether it is an MP3 file
// lumo can play, and how long it lasts. The player, `lumo play` and `lumo
// render` ask before they hand the file to a decoder, so a file that is no
// MP3 is told in an author's words instead of the decoder's (which never
// reach the console); `lumo validate` asks for the music's length.
#pragma once

#include <string>

namespace Platform {

struct MusicFileInfo {
    bool playable = false;  // an MP3 file
    double seconds = 0.0;   // its length; 0 when unknown
    // Why it is not playable, completing "demo.mp3 ...": "is not an MP3 file
    // (it holds text)", "is empty", "cannot be read (No such file or
    // directory)".
    std::string problem;
    bool missing = false;  // there is no such file
};

MusicFileInfo ReadMusicFile(const std::string& path);

}  // namespace Platform

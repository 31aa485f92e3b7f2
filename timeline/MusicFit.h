// Whether a movie fits its music: what plays after the music has ended plays
// in silence, which is seldom meant (a clip at beat 100 of 8 s of music, a
// tempo that is not the music's). The player, `lumo play`, `lumo render` and
// `lumo validate` report it once they know the music's length.
#pragma once

#include <string>

class MovieNode;

// Warns (past-music) of the earliest clip that starts after the music has
// ended, at the clip, with the other such clips as notes under it; else,
// when the movie ends more than a frame's time after the music, once at the
// movie. `bpm` is the tempo the movie plays at, `musicSeconds` the music's
// length (nothing is said when it is 0: unknown), `music` the file's name as
// the author gave it.
void ReportMusicFit(const MovieNode& movie, float bpm, double musicSeconds, const std::string& music);

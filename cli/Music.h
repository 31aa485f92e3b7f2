// The one rule for the music of a video, which `lumo render --video`,
// `lumo concat` and the farm (through `lumo render --count --format json`)
// follow: --music FILE when given; otherwise "demo.mp3" beside the
// document, then in the current folder.
#pragma once

#include <string>

// The music file, or "" when there is none. `document` may be empty (concat
// has none): then only the current folder is looked in.
std::string FindMusic(const std::string& given, const std::string& document);

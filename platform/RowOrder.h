// How the rows of an image are stored in memory. OpenGL reads images back
// bottom row first; image and video files store the top row first.
#pragma once

namespace Platform {

enum class RowOrder { TopFirst, BottomFirst };

}  // namespace Platform

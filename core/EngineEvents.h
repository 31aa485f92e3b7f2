// The two process-wide events: start-up (fired once by the engine start-up)
// and the per-frame time event (fired by the frame loop with the frame's time
// before the movie renders; every "Global Time" node listens to it).
#pragma once

#include "core/Event.h"

Event<>& StartupEvent();
Event<float>& FrameTimeEvent();

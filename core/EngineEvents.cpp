/*
 * Each event is a function-local static, built on its first call and then shared by every caller.
 */
#include "core/EngineEvents.h"

Event<>& StartupEvent() {
    static Event<> event;
    return event;
}

Event<float>& FrameTimeEvent() {
    static Event<float> event;
    return event;
}

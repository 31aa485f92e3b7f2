/*
 * Gives each resource state its lowercase name; a value outside the enumeration falls through to
 * "unknown".
 */
#include "core/ResourcePayloads.h"

const char* ResourceStateName(ResourceState state) {
    switch (state) {
        case ResourceState::Empty: return "empty";
        case ResourceState::Waiting: return "waiting";
        case ResourceState::Ready: return "ready";
        case ResourceState::Failed: return "failed";
    }
    return "unknown";
}

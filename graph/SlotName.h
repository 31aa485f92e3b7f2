// Slot names are shared immutable strings, one object per distinct text, so
// that nodes can key their slot tables by the object's identity.
#pragma once

#include <memory>
#include <string>
#include <string_view>

using SlotName = std::shared_ptr<const std::string>;

// The one shared object for this text (created on first request).
SlotName InternSlotName(std::string_view text);

// A resumable position among the nodes a node's slots hold: every node of a
// multi slot in connection order, the node of a single slot, slot by slot.
//
// The graph's walks (pull evaluation, collecting everything upstream, a
// ghost's search for what it clones) run on explicit stacks instead of
// recursion; each stack frame keeps one cursor, descends into the node it
// gives and picks up where it stopped. Each walk says which slots it passes
// over; the cursor leaves resolving ghosts and keeping visited sets to it.
#pragma once

#include <cstddef>

#include "graph/Slot.h"

class InputCursor {
public:
    // The next held node, as held, of `slots` (a node's slot list, read
    // again at every call, as are the multi slots' counts, because the walk
    // may change them in between), or empty at the end. `skipSlot(slot)` is
    // asked once as the cursor reaches each slot; true passes over the slot
    // and all it holds. Empty single slots give nothing.
    template <class Slots, class SkipSlot>
    NodePtr Next(const Slots& slots, SkipSlot&& skipSlot) {
        while (slot < slots.size()) {
            Slot* current = slots[slot];
            if (!entered) {
                entered = true;
                if (skipSlot(current)) {
                    NextSlot();
                    continue;
                }
            }
            if (current->IsMulti()) {
                if (entry < current->GetCount()) return current->GetNodes()[entry++];
                NextSlot();
                continue;
            }
            NextSlot();
            if (const NodePtr& held = current->GetHeldNode()) return held;
        }
        return nullptr;
    }

private:
    void NextSlot() {
        ++slot;
        entry = 0;
        entered = false;
    }

    size_t slot = 0;
    size_t entry = 0;
    bool entered = false;
};

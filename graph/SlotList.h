#pragma once

// The slots that hold a node, in the order they took it. Nearly every node is
// held by exactly one slot (each value slot's own default, most producers),
// so the first slot lives inline and only a second one moves the list to the
// heap: a document of many nodes loads without an allocation per node here.

#include <algorithm>
#include <cstddef>
#include <vector>

class Slot;

class SlotList {
public:
    using const_iterator = Slot* const*;

    bool empty() const { return size() == 0; }
    size_t size() const { return spilled.empty() ? (first ? 1 : 0) : spilled.size(); }
    Slot* front() const { return *begin(); }
    const_iterator begin() const { return spilled.empty() ? &first : spilled.data(); }
    const_iterator end() const { return begin() + size(); }

    void push_back(Slot* slot) {
        if (spilled.empty() && !first) {
            first = slot;
            return;
        }
        if (spilled.empty()) {
            // Room for a few more at once: a node held twice is often held
            // a third time (by its graph and two consumers).
            spilled.reserve(4);
            spilled.push_back(first);
        }
        spilled.push_back(slot);
    }

    // Removes every entry that is `slot`, keeping the order of the others.
    void remove(Slot* slot) {
        if (spilled.empty()) {
            if (first == slot) first = nullptr;
            return;
        }
        spilled.erase(std::remove(spilled.begin(), spilled.end(), slot), spilled.end());
        if (spilled.size() == 1) {
            first = spilled.front();
            spilled.clear();
        } else if (spilled.empty()) {
            first = nullptr;
        }
    }

    friend bool operator==(const SlotList& list, const std::vector<Slot*>& slots) {
        return std::equal(list.begin(), list.end(), slots.begin(), slots.end());
    }

private:
    // The only slot while `spilled` is empty; stale once it is not.
    Slot* first = nullptr;
    std::vector<Slot*> spilled;
};

#pragma once

// The slots that hold a node, in the order they took it. Nearly every node is
// held by one or two slots (its consumer, and the graph that groups it), so
// two entries live inline and only a third moves the list to the heap: a
// document of many nodes loads without an allocation per node here.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class Slot;

class SlotList {
public:
    using const_iterator = Slot* const*;

    SlotList() = default;
    ~SlotList() {
        if (Spilled()) delete[] heap;
    }
    SlotList(const SlotList&) = delete;
    SlotList& operator=(const SlotList&) = delete;

    bool empty() const { return count == 0; }
    size_t size() const { return count; }
    Slot* front() const { return *begin(); }
    const_iterator begin() const { return Spilled() ? heap : inlined; }
    const_iterator end() const { return begin() + count; }

    void push_back(Slot* slot) {
        if (count == capacity) Grow();
        (Spilled() ? heap : inlined)[count++] = slot;
    }

    // Removes every entry that is `slot`, keeping the order of the others.
    void remove(Slot* slot) {
        Slot** data = Spilled() ? heap : inlined;
        count = static_cast<uint32_t>(std::remove(data, data + count, slot) - data);
    }

    friend bool operator==(const SlotList& list, const std::vector<Slot*>& slots) {
        return std::equal(list.begin(), list.end(), slots.begin(), slots.end());
    }

private:
    static constexpr uint32_t kInline = 2;

    bool Spilled() const { return capacity > kInline; }
    void Grow() {
        const uint32_t grown = capacity * 2;
        Slot** moved = new Slot*[grown];
        std::memcpy(moved, begin(), count * sizeof(Slot*));
        if (Spilled()) delete[] heap;
        heap = moved;
        capacity = grown;
    }

    uint32_t count = 0;
    uint32_t capacity = kInline;
    union {
        Slot* inlined[kInline] = {};  // while capacity is kInline
        Slot** heap;                  // beyond
    };
};

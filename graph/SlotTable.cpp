/*
 * Keeps a node's three slot lists in one raw block: a 16-byte header with the capacity and the
 * counts, then the inputs and the listed slots with room for capacity entries each, then the named
 * pairs. Add writes into the lists and grows the block when any list is full. Clear only zeroes
 * the counts.
 */
#include "graph/SlotTable.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// Most nodes have a few slots: room for this many in each list at first.
constexpr uint32_t kTypicalSlotCount = 8;
}  // namespace

SlotTable::~SlotTable() { ::operator delete(block); }

void SlotTable::Grow() {
    // Starts at 8 entries per list and doubles. On a 64-bit build one entry of each list takes 8 +
    // 8 + 16 = 32 bytes, so the first block is 16 + 8 × 32 = 272 bytes.
    const uint32_t capacity = block ? block->capacity * 2 : kTypicalSlotCount;
    auto* grown = static_cast<Block*>(::operator new(kHeader + capacity * kBytesPerEntry));
    grown->capacity = capacity;
    for (int i = 0; i < 3; ++i) grown->count[i] = block ? block->count[i] : 0;
    if (Block* old = block) {
        // The old block's lists, read with the old capacity, into the new one.
        const auto* from = reinterpret_cast<const unsigned char*>(old) + kHeader;
        auto* to = reinterpret_cast<unsigned char*>(grown) + kHeader;
        // Each list moves from its old offset to its new one, since both scale with capacity.
        // Example: going from 8 to 16 entries, the listed slots move from 64 to 128 bytes past the
        // header.
        std::memcpy(to, from, old->count[0] * sizeof(Slot*));
        std::memcpy(to + capacity * sizeof(Slot*), from + old->capacity * sizeof(Slot*), old->count[1] * sizeof(Slot*));
        std::memcpy(to + 2 * capacity * sizeof(Slot*), from + 2 * old->capacity * sizeof(Slot*),
                    old->count[2] * sizeof(NamedSlot));
        ::operator delete(old);
    }
    block = grown;
}

void SlotTable::Add(Slot* slot, bool input, bool listed, const std::string* key) {
    if (key && block) {
        NamedSlot* named = Data<NamedSlot, List::kNamed>();
        for (uint32_t i = 0; i < block->count[2]; ++i) {
            // Keys are compared by address, so only the same interned name object matches. A match
            // takes the new slot in the old position and is not appended again, though the input
            // and listed flags still append.
            if (named[i].first == key) {
                named[i].second = slot;
                key = nullptr;
                break;
            }
        }
    }
    // Grows when any single list is full, even if this call adds nothing to that list.
    if (!block || std::max({block->count[0], block->count[1], block->count[2]}) == block->capacity) Grow();
    if (input) Data<Slot*, List::kInputs>()[block->count[0]++] = slot;
    if (listed) Data<Slot*, List::kListed>()[block->count[1]++] = slot;
    if (key) Data<NamedSlot, List::kNamed>()[block->count[2]++] = NamedSlot{key, slot};
}

void SlotTable::Clear() {
    if (block) block->count[0] = block->count[1] = block->count[2] = 0;
}

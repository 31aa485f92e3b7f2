#pragma once

// A node's registered slots: its inputs, its listed slots and its named
// slots, each in registration order. The three lists share one allocation
// (a node registers a handful of slots while it is constructed), so a new
// node costs one allocation here instead of three, and an empty table costs
// one pointer.
//
// The lists are read through views that go back to the table at every
// access, as a reference to a vector would: a handler that makes a node
// register its slots again while someone walks them by index cannot leave
// the walker reading freed storage.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Slot;

class SlotTable {
public:
    // A slot under its name (the identity of its interned name object).
    struct NamedSlot {
        const std::string* first;
        Slot* second;
    };

    enum class List { kInputs, kListed, kNamed };

    template <class T, List Which>
    class View {
    public:
        using value_type = T;
        using const_iterator = const T*;
        using iterator = const T*;

        explicit View(const SlotTable& owner) : table(&owner) {}
        size_t size() const { return table->block ? table->block->count[static_cast<int>(Which)] : 0; }
        bool empty() const { return size() == 0; }
        const T* begin() const { return table->block ? table->template Data<T, Which>() : nullptr; }
        const T* end() const { return begin() + size(); }
        const T& operator[](size_t index) const { return begin()[index]; }

        friend bool operator==(const View& view, const std::vector<T>& list) {
            return view.size() == list.size() && std::equal(view.begin(), view.end(), list.begin());
        }

    private:
        const SlotTable* table;
    };

    SlotTable() = default;
    ~SlotTable();
    SlotTable(const SlotTable&) = delete;
    SlotTable& operator=(const SlotTable&) = delete;

    View<Slot*, List::kInputs> Inputs() const { return View<Slot*, List::kInputs>(*this); }
    View<Slot*, List::kListed> Listed() const { return View<Slot*, List::kListed>(*this); }
    View<NamedSlot, List::kNamed> Named() const { return View<NamedSlot, List::kNamed>(*this); }

    // Adds `slot` to the inputs and the listed slots as asked, and under
    // `key` to the named slots unless `key` is null: a second slot of the
    // same name replaces the first in its place.
    void Add(Slot* slot, bool input, bool listed, const std::string* key);
    // Empties the lists; the storage stays for the next registrations.
    void Clear();

private:
    // The block: the counts, then the inputs and the listed slots (room for
    // `capacity` each), then the named slots (room for `capacity`).
    struct Block {
        uint32_t capacity;
        uint32_t count[3];
    };
    static constexpr size_t kHeader = 16;
    // One entry of each list.
    static constexpr size_t kBytesPerEntry = 2 * sizeof(Slot*) + sizeof(NamedSlot);
    static_assert(sizeof(Block) <= kHeader);

    template <class T, List Which>
    const T* Data() const {
        const auto* base = reinterpret_cast<const unsigned char*>(block) + kHeader;
        if constexpr (Which == List::kInputs) return reinterpret_cast<Slot* const*>(base);
        if constexpr (Which == List::kListed)
            return reinterpret_cast<Slot* const*>(base + block->capacity * sizeof(Slot*));
        if constexpr (Which == List::kNamed)
            return reinterpret_cast<const NamedSlot*>(base + 2 * block->capacity * sizeof(Slot*));
    }
    template <class T, List Which>
    T* Data() {
        return const_cast<T*>(std::as_const(*this).template Data<T, Which>());
    }
    // Room for one more entry in every list.
    void Grow();

    Block* block = nullptr;
};

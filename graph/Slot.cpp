/*
 * Implements slot bookkeeping. Each connect or disconnect updates the held references and the held
 * node's dependents list, keeps the membership index of a multi slot with more than 32 nodes in
 * step, and then posts SlotConnectionChanged to the owner. Released references go through
 * ReleaseDeferred only after the slot's own state is updated.
 */
#include "graph/Slot.h"

#include <algorithm>
#include <cstdint>

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/Logger.h"

namespace {
// Multi slots above this many nodes keep a membership index.
constexpr size_t kIndexThreshold = 32;
}  // namespace

// An open-addressing set of node addresses in one array: a slot that holds
// a hundred thousand nodes allocates nothing per node and finds each in a
// probe or two.
class Slot::HeldIndex {
public:
    // Sized for all held nodes first. The 33 nodes that trigger the index need more than 64 cells
    // at half load, so it gets 128 cells and inserts without growing again.
    explicit HeldIndex(const std::vector<NodePtr>& held) {
        Grow(held.size());
        for (const NodePtr& n : held) Insert(n.get());
    }
    bool Contains(const Node* node) const {
        // The table is kept at most half full, so a probe always reaches an empty cell if it finds
        // no match.
        for (size_t i = Home(node);; i = (i + 1) & mask) {
            if (cells[i] == node) return true;
            if (!cells[i]) return false;
        }
    }
    void Insert(const Node* node) {
        // Grows before the insert that would pass half load. With 64 cells the 32nd node fits
        // ((31+1)×2 = 64), while the 33rd triggers growth to 128.
        if ((count + 1) * 2 > cells.size()) Grow(count + 1);
        size_t i = Home(node);
        while (cells[i] && cells[i] != node) i = (i + 1) & mask;
        // Re-inserting a present node leaves the count unchanged.
        if (!cells[i]) ++count;
        cells[i] = node;
    }
    void Erase(const Node* node) {
        size_t i = Home(node);
        while (cells[i] != node) {
            if (!cells[i]) return;
            i = (i + 1) & mask;
        }
        // Moves back the entries after the hole that would no longer be
        // found across it, so that lookups need no tombstones.
        for (size_t next = (i + 1) & mask; cells[next]; next = (next + 1) & mask) {
            const size_t home = Home(cells[next]);
            // True when next's home lies cyclically in (i, next]; a probe from that home then
            // reaches next without crossing the hole, so the entry stays. Example: with the hole
            // at 5, an entry at 6 with home 6 stays, while an entry at 7 with home 4 moves to 5
            // and the hole moves to 7.
            const bool between = i <= next ? (i < home && home <= next) : (i < home || home <= next);
            if (!between) {
                cells[i] = cells[next];
                i = next;
            }
        }
        cells[i] = nullptr;
        --count;
    }

private:
    // The shift keeps log2(cell count) top bits of the product: 64 cells use the top 6 bits (shift
    // 58), and each doubling takes one more bit.
    size_t Home(const Node* node) const {
        // Fibonacci hashing: the high bits of the address times 2^64 / phi.
        return static_cast<size_t>((static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node)) * 0x9E3779B97F4A7C15ull) >>
                                   shift);
    }
    // Room for at least `needed` entries at most half full; keeps the entries.
    void Grow(size_t needed) {
        // Doubles from 64 until the size is at least twice `needed`. Entries are re-inserted
        // because their home cells depend on the size.
        size_t size = 64;
        shift = 58;
        while (size < needed * 2) {
            size *= 2;
            --shift;
        }
        std::vector<const Node*> old = std::move(cells);
        cells.assign(size, nullptr);
        mask = size - 1;
        count = 0;
        for (const Node* node : old)
            if (node) Insert(node);
    }

    std::vector<const Node*> cells;
    size_t mask = 0;
    unsigned shift = 0;
    size_t count = 0;
};

// Defined here, where HeldIndex is a complete type, so that delete can run its destructor.
void Slot::HeldIndexDeleter::operator()(HeldIndex* index) const { delete index; }

Slot::Slot(Node* ownerNode, SlotName slotName, SlotOptions options)
    : multi(options.multi), owner(ownerNode), name(std::move(slotName)) {
    // Registering during construction puts every slot into the owner's lists as soon as it exists.
    owner->RegisterSlot(this, options);
}

Slot::~Slot() {
    // Removes itself from each held node's dependents before dropping the reference, so no node
    // keeps a pointer to this slot; nothing is posted.
    if (node) {
        RemoveDependent(node.get());
        ReleaseDeferred(std::move(node));
    }
    for (NodePtr& held : nodes) {
        RemoveDependent(held.get());
        ReleaseDeferred(std::move(held));
    }
}

void Slot::RemoveDependent(Node* held) {
    held->dependents.remove(this);
}

void Slot::Hold(const NodePtr& newNode) {
    if (node) RemoveDependent(node.get());
    // The old reference is dropped only after the new node is recorded. When newNode is the held
    // node, its dependent entry is removed and re-added, and dropping `old` leaves it alive
    // through `node`.
    NodePtr old = std::move(node);
    node = newNode;
    if (node) AddDependent(node.get());
    ReleaseDeferred(std::move(old));
}

bool Slot::Connect(const NodePtr& candidate) {
    // Checked before anything changes, so a refused node leaves the slot untouched; an empty
    // candidate skips the check.
    if (candidate && !AcceptsNode(candidate)) return false;
    if (multi) {
        // An empty reference has nothing to add to a multi slot.
        if (!candidate) return false;
        // A node already held is refused with false and no message.
        if (HoldsInList(candidate.get())) return false;
        nodes.push_back(candidate);
        if (heldIndex) {
            heldIndex->Insert(candidate.get());
        } else if (nodes.size() > kIndexThreshold) {
            heldIndex.reset(new HeldIndex(nodes));
        }
        AddDependent(candidate.get());
        owner->Post(SlotConnectionChanged, this, candidate);
        return true;
    }
    // Reconnecting the held node succeeds silently. An empty candidate empties a single slot and
    // posts with an empty node.
    if (node == candidate) return true;
    Hold(candidate);
    owner->Post(SlotConnectionChanged, this, candidate);
    return true;
}

void Slot::Disconnect(const NodePtr& held) {
    if (!multi) {
        if (IsHeldOrEmpty(held)) DisconnectAll(true);
        return;
    }
    // The membership test spares a linear search for an absent node; a present node still costs
    // one scan of the vector.
    auto found = HoldsInList(held.get()) ? std::find(nodes.begin(), nodes.end(), held) : nodes.end();
    if (found == nodes.end()) {
        REPORT_ERROR("Slot::Disconnect", DiagnosticCodes::kInternal, "Node was not found.");
        return;
    }
    NodePtr removed = std::move(*found);
    nodes.erase(found);
    if (heldIndex) heldIndex->Erase(removed.get());
    RemoveDependent(removed.get());
    owner->Post(SlotConnectionChanged, this, removed);
    // Dropped only after the post, so the removed node is alive while its message is queued.
    ReleaseDeferred(std::move(removed));
}

void Slot::DisconnectAll(bool notify) {
    if (node) Hold(nullptr);
    std::vector<NodePtr> released = std::move(nodes);
    // A moved-from vector is left in an unspecified state, hence the clear.
    nodes.clear();
    heldIndex.reset();
    // Every dependent entry is removed before any reference is dropped.
    for (NodePtr& held : released) RemoveDependent(held.get());
    for (NodePtr& held : released) ReleaseDeferred(std::move(held));
    // Posts once, with an empty node, however many nodes were let go.
    if (notify) owner->Post(SlotConnectionChanged, this, nullptr);
}

bool Slot::IsHeldOrEmpty(const NodePtr& passed) const {
    // An unmade default is no node anybody could pass.
    if (!passed || (!defaultUnmade && passed == node)) return true;
    REPORT_ERROR("Slot::Disconnect", DiagnosticCodes::kInternal, "Node was not found.");
    return false;
}

bool Slot::HoldsInList(const Node* candidate) const {
    if (heldIndex) return heldIndex->Contains(candidate);
    for (const NodePtr& n : nodes)
        if (n.get() == candidate) return true;
    return false;
}

bool Slot::AcceptsNode(const NodePtr&) const { return true; }

bool Slot::HasValueType(ValueType) const { return true; }

NodePtr Slot::GetNode() const {
    if (multi) return nullptr;
    // Reading the node of a value slot whose default is unmade makes and holds that default first.
    if (defaultUnmade) const_cast<Slot*>(this)->MakeDefault();
    if (!node) return nullptr;
    return node->Resolve();
}

bool Slot::HoldsResolvedNode() const {
    if (multi) return false;
    // An unmade default counts as a node without being made.
    if (defaultUnmade) return true;
    // Only a ghost may resolve to nothing.
    return node && (!node->IsGhost() || node->Resolve());
}

void Slot::SetGhost(bool flag) {
    ghost = flag;
    // Posts even when the flag does not change.
    owner->Post(SlotGhostChanged, this, nullptr);
}

#include "graph/Slot.h"

#include <algorithm>

#include "core/Logger.h"

namespace {
// Multi slots above this many nodes keep a membership index.
constexpr size_t kIndexThreshold = 32;
}  // namespace

Slot::Slot(Node* ownerNode, SlotName slotName, SlotOptions options)
    : multi(options.multi), owner(ownerNode), name(std::move(slotName)) {
    owner->RegisterSlot(this, options);
}

Slot::~Slot() {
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
    NodePtr old = std::move(node);
    node = newNode;
    if (node) AddDependent(node.get());
    ReleaseDeferred(std::move(old));
}

bool Slot::Connect(const NodePtr& candidate) {
    if (candidate && !AcceptsNode(candidate)) return false;
    if (multi) {
        // An empty reference has nothing to add to a multi slot.
        if (!candidate) return false;
        if (HoldsInList(candidate.get())) return false;
        nodes.push_back(candidate);
        if (heldIndex) {
            heldIndex->insert(candidate.get());
        } else if (nodes.size() > kIndexThreshold) {
            heldIndex = std::make_unique<std::unordered_set<const Node*>>();
            for (const NodePtr& n : nodes) heldIndex->insert(n.get());
        }
        AddDependent(candidate.get());
        owner->Post(SlotConnectionChanged, this, candidate);
        return true;
    }
    if (node == candidate) return true;
    Hold(candidate);
    owner->Post(SlotConnectionChanged, this, candidate);
    return true;
}

void Slot::Disconnect(const NodePtr& held) {
    if (!multi) {
        DisconnectAll(true);
        return;
    }
    auto found = HoldsInList(held.get()) ? std::find(nodes.begin(), nodes.end(), held) : nodes.end();
    if (found == nodes.end()) {
        LOG_ERROR("Slot::Disconnect", "Node was not found.");
        return;
    }
    NodePtr removed = std::move(*found);
    nodes.erase(found);
    if (heldIndex) heldIndex->erase(removed.get());
    RemoveDependent(removed.get());
    owner->Post(SlotConnectionChanged, this, removed);
    ReleaseDeferred(std::move(removed));
}

void Slot::DisconnectAll(bool notify) {
    if (node) Hold(nullptr);
    std::vector<NodePtr> released = std::move(nodes);
    nodes.clear();
    heldIndex.reset();
    for (NodePtr& held : released) RemoveDependent(held.get());
    for (NodePtr& held : released) ReleaseDeferred(std::move(held));
    if (notify) owner->Post(SlotConnectionChanged, this, nullptr);
}

bool Slot::HoldsInList(const Node* candidate) const {
    if (heldIndex) return heldIndex->count(candidate) != 0;
    for (const NodePtr& n : nodes)
        if (n.get() == candidate) return true;
    return false;
}

bool Slot::AcceptsNode(const NodePtr&) const { return true; }

bool Slot::HasValueType(ValueType) const { return true; }

NodePtr Slot::GetNode() const {
    if (multi || !node) return nullptr;
    return node->Resolve();
}

void Slot::SetGhost(bool flag) {
    ghost = flag;
    owner->Post(SlotGhostChanged, this, nullptr);
}

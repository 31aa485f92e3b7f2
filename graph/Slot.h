// Slots: the named connection points of a node. A single slot holds at most
// one node, a multi slot any number of distinct nodes in connection order.
// Connecting and disconnecting post SlotConnectionChanged to the owner.
#pragma once

#include <memory>
#include <unordered_set>
#include <vector>

#include "graph/Node.h"

class Slot {
public:
    Slot(Node* owner, SlotName name, SlotOptions options);
    virtual ~Slot();
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    virtual bool Connect(const NodePtr& node);
    // Lets go of `node`. A single slot given an empty reference lets go of
    // whatever it holds; given a node it does not hold, it logs "Node was
    // not found." and changes nothing, as a multi slot does.
    virtual void Disconnect(const NodePtr& node);
    virtual void DisconnectAll(bool notify);
    virtual bool AcceptsNode(const NodePtr& node) const;
    virtual bool HasValueType(ValueType type) const;
    virtual bool IsDefault() const { return false; }

    // What a single slot holds, resolved through ghosts; empty for multi slots.
    NodePtr GetNode() const;
    // Whether GetNode would give a node, without making a default node or
    // taking a reference.
    bool HoldsResolvedNode() const;
    // The held node of a single slot as held.
    const NodePtr& GetHeldNode() const {
        if (defaultUnmade) const_cast<Slot*>(this)->MakeDefault();
        return node;
    }
    // Holds its default value node, which nobody has asked for yet: a node
    // constant at its default value, as good as made for completeness and
    // evaluation (see ValueSlot).
    bool HoldsUnmadeDefault() const { return defaultUnmade; }
    void SetGhost(bool flag);
    bool IsGhost() const { return ghost; }

    size_t GetCount() const { return nodes.size(); }
    const std::vector<NodePtr>& GetNodes() const { return nodes; }
    bool IsMulti() const { return multi; }
    Node* GetOwner() const { return owner; }
    const SlotName& GetName() const { return name; }

protected:
    // Bookkeeping shared by every connecting class.
    void AddDependent(Node* held) { held->dependents.push_back(this); }
    void RemoveDependent(Node* held);
    // Replaces the held node of a single slot; the old one is released.
    void Hold(const NodePtr& newNode);
    bool HoldsInList(const Node* candidate) const;
    // For a single slot's Disconnect: whether `passed` is empty or the node
    // held; otherwise logs that it was not found.
    bool IsHeldOrEmpty(const NodePtr& passed) const;
    // Makes the default node a slot holds unmade, and holds it (value slots).
    virtual void MakeDefault() {}

    bool multi;
    Node* owner;
    NodePtr node;
    std::vector<NodePtr> nodes;
    // Membership index of a large multi slot (a graph's "nodes" may hold
    // every node of a document), so that connecting stays constant time.
    class HeldIndex;
    struct HeldIndexDeleter {
        void operator()(HeldIndex* index) const;
    };
    std::unique_ptr<HeldIndex, HeldIndexDeleter> heldIndex;
    SlotName name;
    bool ghost = false;
    bool defaultUnmade = false;
};

// A slot that accepts nodes that resolve to class T (or a class derived from it).
template <class T>
class TypedSlot : public Slot {
public:
    using Slot::Slot;
    bool AcceptsNode(const NodePtr& candidate) const override {
        if (!candidate) return false;
        NodePtr resolved = candidate->Resolve();
        return resolved && dynamic_cast<T*>(resolved.get()) != nullptr;
    }
    bool HasValueType(ValueType) const override { return false; }
};

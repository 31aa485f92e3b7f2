// Nodes: the objects of a document's graph.
//
// A node owns slots (graph/Slot.h); a slot holds strong references to the
// nodes connected into it, and every node keeps plain pointers back to the
// slots that hold it (its dependents). Changes travel downstream as messages
// through the process-wide queue (graph/MessageQueue.h); values are pulled
// upstream on demand by Node::Evaluate, which evaluates the inputs and then
// runs Node::Operate once until the next change.
//
// Nodes are always owned by shared references (make them with
// std::make_shared or through the class registry). Evaluation, upstream
// collection and destruction are iterative, so that arbitrarily deep graphs
// cannot overflow the stack, and evaluation reports a dependency cycle
// instead of recursing into it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/ValueType.h"
#include "graph/SlotList.h"
#include "graph/SlotName.h"
#include "graph/SlotTable.h"

class Slot;
class Node;
using NodePtr = std::shared_ptr<Node>;

// Message kinds; handlers compare them (the names are in scope unqualified).
enum class MessageKind : int {
    SlotConnectionChanged = 1,
    SlotGhostChanged = 2,
    UpstreamConnectionChanged = 3,
    UpstreamGhostChanged = 4,
    ValueChanged = 5,
    OutputChanged = 6,
    NameChanged = 7,
};
using enum MessageKind;

// How a slot takes part in its node: a descriptor instead of a row of bools.
struct SlotOptions {
    bool multi = false;   // holds any number of distinct nodes, in connection order
    bool input = false;   // evaluated before its owner operates; counts for completeness
    bool named = false;   // found by its name (documents connect through it)
    bool listed = false;  // followed when collecting everything upstream
};

struct Message {
    NodePtr node;      // the other node concerned, possibly empty
    NodePtr receiver;  // the node that handles the message
    Slot* slot = nullptr;
    MessageKind kind{};
};

struct NodePosition {
    float x = 0;
    float y = 0;
};

class Node : public std::enable_shared_from_this<Node> {
public:
    Node() = default;
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // The node that stands behind this one: itself for plain nodes.
    virtual NodePtr Resolve();
    virtual bool IsGhost() const { return false; }
    // Called on a fresh clone of `source` (same class) by a ghost rebuild.
    virtual void CopyFrom(const Node& source);
    // Recomputes the output from the inputs; called only by Evaluate.
    virtual void Operate() {}
    // Class-specific reaction, after the generic handling of the kind.
    virtual void HandleMessage(const Message& message);
    virtual void SetName(const std::string& newName);
    virtual const std::string& GetName() const { return name; }
    virtual void SetPosition(float x, float y);
    virtual NodePosition GetPosition() const { return position; }
    // Address of the current value (value nodes only; null otherwise).
    virtual const void* GetValue() { return nullptr; }

    void RegisterSlot(Slot* slot, SlotOptions options);
    void ClearSlotRegistrations();
    Slot* FindSlot(std::string_view text) const;
    Slot* FindSlot(const SlotName& slotName) const;

    // Queues a message to this node; dropped when the node is not owned.
    void Post(MessageKind kind, Slot* slot, const NodePtr& node);
    void NotifyDependents(MessageKind kind);
    void Evaluate();
    // Post-order collection of everything reachable upstream, root last.
    void CollectUpstream(std::vector<NodePtr>& list, bool followListed);
    void DetachFromAll();
    void ReceiveMessage(const Message& message);

    bool IsComplete() const { return complete; }
    bool IsClean() const { return clean; }
    ValueType GetValueType() const { return valueType; }
    const SlotList& GetDependents() const { return dependents; }
    // The lists read through the node at every access (see SlotTable).
    auto GetInputs() const { return slots.Inputs(); }
    auto GetListed() const { return slots.Listed(); }
    // Named slots by the identity of their name object, in registration order.
    auto GetNamedSlots() const { return slots.Named(); }

protected:
    bool complete = true;
    bool clean = false;
    ValueType valueType = kNone;

private:
    friend class Slot;
    void RecomputeComplete();
    // Post and NotifyDependents for a handler that already holds `self`, a
    // reference to this node: no new reference has to be taken.
    void PostFrom(const NodePtr& self, MessageKind kind, Slot* slot, const NodePtr& node);
    void NotifyDependentsFrom(const NodePtr& self, MessageKind kind);

    bool evaluating = false;  // on the evaluation stack right now
    SlotList dependents;
    std::string name;
    NodePosition position;
    // Inputs, listed and named slots; a node has a handful of named slots,
    // so a flat list beats a hash table both in lookups and in allocations.
    SlotTable slots;
};

// Drops a strong reference without recursing: a node destroyed while another
// is being destroyed is queued and released by the outermost release, so a
// chain of any length is torn down in constant stack depth.
void ReleaseDeferred(NodePtr&& node);

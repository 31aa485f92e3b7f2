#include "graph/Node.h"

#include <cmath>
#include <unordered_set>

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/Logger.h"
#include "graph/InputCursor.h"
#include "graph/MessageQueue.h"
#include "graph/Slot.h"

namespace {

// Frames of the explicit stacks that replace recursion in evaluation and
// upstream collection.
struct EvalFrame {
    Node* node;
    NodePtr keep;  // keeps a resolved input alive while it is evaluated
    InputCursor inputs;
};

std::vector<EvalFrame>& EvalStack() {
    static std::vector<EvalFrame> stack;
    return stack;
}

struct ReleaseState {
    std::vector<NodePtr> pending;
    bool releasing = false;
};

ReleaseState& Releases() {
    static ReleaseState* state = new ReleaseState();
    return *state;
}

}  // namespace

void ReleaseDeferred(NodePtr&& node) {
    if (!node) return;
    ReleaseState& state = Releases();
    state.pending.push_back(std::move(node));
    if (state.releasing) return;
    state.releasing = true;
    while (!state.pending.empty()) {
        NodePtr last = std::move(state.pending.back());
        state.pending.pop_back();
        last.reset();  // may queue further releases
    }
    state.releasing = false;
}

Node::~Node() = default;

NodePtr Node::Resolve() { return shared_from_this(); }

void Node::CopyFrom(const Node&) {}

void Node::HandleMessage(const Message&) {}

void Node::SetName(const std::string& newName) {
    name = newName;
    Post(NameChanged, nullptr, nullptr);
}

void Node::SetPosition(float x, float y) {
    position.x = std::floor(x);
    position.y = std::floor(y);
}

void Node::RegisterSlot(Slot* slot, SlotOptions options) {
    slots.Add(slot, options.input, options.listed, options.named ? slot->GetName().get() : nullptr);
}

void Node::ClearSlotRegistrations() {
    slots.Clear();
}

Slot* Node::FindSlot(std::string_view text) const {
    for (const auto& [key, slot] : slots.Named()) {
        // Lengths and first characters settle most names without a comparison call.
        if (key && key->size() == text.size() && (text.empty() || (*key)[0] == text[0]) && *key == text) return slot;
    }
    return nullptr;
}

Slot* Node::FindSlot(const SlotName& slotName) const {
    for (const auto& [key, slot] : slots.Named())
        if (key == slotName.get()) return slot;
    return nullptr;
}

void Node::Post(MessageKind kind, Slot* slot, const NodePtr& other) {
    NodePtr self = weak_from_this().lock();
    if (!self) return;  // not owned (yet, or any more): nobody to tell
    MessageQueue::Get().Post(Message{other, std::move(self), slot, kind});
}

void Node::PostFrom(const NodePtr& self, MessageKind kind, Slot* slot, const NodePtr& other) {
    MessageQueue::Get().Post(Message{other, self, slot, kind});
}

void Node::NotifyDependents(MessageKind kind) {
    if (dependents.empty()) return;
    const NodePtr self = weak_from_this().lock();
    if (self) NotifyDependentsFrom(self, kind);
}

void Node::NotifyDependentsFrom(const NodePtr& self, MessageKind kind) {
    if (dependents.empty()) return;
    // One message per dependent as the list is now, all queued before any
    // of them is handled: a handler may disconnect or destroy a dependent
    // slot, so the list must not be walked while messages run.
    MessageQueue& queue = MessageQueue::Get();
    bool queued = false;
    for (Slot* slot : dependents) {
        NodePtr owner = slot->GetOwner()->weak_from_this().lock();
        if (owner) queued = queue.Queue(Message{self, std::move(owner), slot, kind}) || queued;
    }
    if (queued) queue.Flush();
}

void Node::RecomputeComplete() {
    complete = true;
    for (Slot* slot : slots.Inputs()) {
        if (!slot->IsMulti() && !slot->HoldsResolvedNode()) {
            complete = false;
            return;
        }
    }
}

void Node::ReceiveMessage(const Message& message) {
    // `message.receiver` is this node, held for the length of the handling.
    // The generic handling continues the wave of the message; a kind that
    // travels downstream is passed on once per wave, so that it cannot
    // circle a cycle of nodes for ever.
    MessageQueue& queue = MessageQueue::Get();
    switch (message.kind) {
        case SlotConnectionChanged:
            RecomputeComplete();
            queue.BeginRelay(this, message.kind, false);
            PostFrom(message.receiver, UpstreamConnectionChanged, message.slot, message.node);
            queue.EndRelay();
            break;
        case SlotGhostChanged:
            queue.BeginRelay(this, message.kind, false);
            PostFrom(message.receiver, UpstreamGhostChanged, message.slot, message.node);
            queue.EndRelay();
            break;
        case UpstreamConnectionChanged:
        case UpstreamGhostChanged:
        case OutputChanged:
            if (queue.BeginRelay(this, message.kind, true)) {
                NotifyDependentsFrom(message.receiver, message.kind);
                queue.EndRelay();
            }
            break;
        default:
            break;
    }
    HandleMessage(message);
}

void Node::Evaluate() {
    // A node already on the stack is evaluating itself from its own Operate
    // (a value node reading its output): nothing more to do.
    if (clean || !complete || evaluating) return;
    std::vector<EvalFrame>& stack = EvalStack();
    const size_t base = stack.size();
    evaluating = true;
    stack.push_back(EvalFrame{this, nullptr, {}});
    while (stack.size() > base) {
        EvalFrame& frame = stack.back();
        Node* current = frame.node;
        NodePtr next;
        // An unmade default is a constant: nothing to evaluate.
        const auto unmadeDefault = [](const Slot* slot) { return slot->HoldsUnmadeDefault(); };
        while (NodePtr held = frame.inputs.Next(current->slots.Inputs(), unmadeDefault)) {
            NodePtr candidate = held->Resolve();
            if (!candidate || candidate->clean || !candidate->complete) continue;
            if (candidate->evaluating) {
                REPORT_ERROR("Node::Evaluate", DiagnosticCodes::kCycle,
                             "Dependency cycle: node \"%s\" depends on itself; that input is skipped.",
                             candidate->name.c_str());
                continue;
            }
            next = std::move(candidate);
            break;
        }
        if (next) {
            next->evaluating = true;
            Node* raw = next.get();
            stack.push_back(EvalFrame{raw, std::move(next), {}});
            continue;
        }
        // Every input is up to date: operate. The frame leaves the stack first,
        // because Operate may evaluate other nodes on top of it.
        EvalFrame done = std::move(stack.back());
        stack.pop_back();
        done.node->Operate();
        done.node->clean = true;
        done.node->evaluating = false;
    }
}

void Node::CollectUpstream(std::vector<NodePtr>& list, bool followListed) {
    struct Frame {
        NodePtr node;
        InputCursor inputs;
    };
    std::unordered_set<const Node*> visited;
    std::vector<Frame> stack;
    visited.insert(this);
    stack.push_back(Frame{shared_from_this(), {}});
    // A value slot at its own default holds a private constant, no part of the graph.
    const auto atDefault = [](const Slot* slot) { return slot->IsDefault(); };
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const SlotTable& table = frame.node->slots;
        NodePtr next;
        while (NodePtr candidate = followListed ? frame.inputs.Next(table.Listed(), atDefault)
                                                : frame.inputs.Next(table.Inputs(), atDefault)) {
            if (visited.insert(candidate.get()).second) {
                next = std::move(candidate);
                break;
            }
        }
        if (next) {
            stack.push_back(Frame{std::move(next), {}});
            continue;
        }
        list.push_back(std::move(stack.back().node));
        stack.pop_back();
    }
}

void Node::DetachFromAll() {
    NodePtr self = shared_from_this();
    while (!dependents.empty()) dependents.front()->Disconnect(self);
}

#include "graph/Ghost.h"

#include <unordered_set>

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/Logger.h"
#include "graph/InputCursor.h"
#include "graph/NodeRegistry.h"

namespace {
const SlotName kOriginal = InternSlotName("Original");
}  // namespace

Ghost::Ghost()
    : original(this, kOriginal, {.named = true, .listed = true}),
      target(this, nullptr, SlotOptions{}) {
    Rebuild();
}

Ghost::~Ghost() = default;

void Ghost::HandleMessage(const Message& message) {
    if (message.slot == &target) {
        // What the ghost delivers changed: a new value of the node it stands
        // for, or another node to stand for. Consumers that cache what they
        // read from the ghost must hear of it, as they would from that node.
        if (message.kind == ValueChanged || message.kind == SlotConnectionChanged) NotifyDependents(ValueChanged);
    } else if (message.kind == SlotConnectionChanged && message.slot == &original) {
        Rebuild();
    } else if ((message.kind == UpstreamConnectionChanged || message.kind == UpstreamGhostChanged) &&
               message.node && message.node == original.GetHeldNode()) {
        Rebuild();
    }
}

void Ghost::CollectCloned(const NodePtr& root, std::vector<NodePtr>& list) {
    // Iterative post-order walk; a node's result is whether it depends on a
    // ghost-flagged slot.
    struct Frame {
        NodePtr node;
        InputCursor inputs;
        bool result = false;
    };
    std::unordered_set<const Node*> visited;
    std::unordered_set<const Node*> included;
    std::vector<Frame> stack;
    visited.insert(root.get());
    stack.push_back(Frame{root, {}, false});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const auto inputs = frame.node->GetInputs();
        // A ghost-flagged slot is what makes its node a clone; what it
        // holds is not followed.
        const auto skip = [&frame](const Slot* slot) {
            if (slot->IsGhost()) frame.result = true;
            return slot->IsGhost() || slot->IsDefault();
        };
        NodePtr next;
        while (NodePtr candidate = frame.inputs.Next(inputs, skip)) {
            if (!visited.insert(candidate.get()).second) {
                if (included.count(candidate.get())) frame.result = true;
                continue;
            }
            next = std::move(candidate);
            break;
        }
        if (next) {
            stack.push_back(Frame{std::move(next), {}, false});
            continue;
        }
        Frame done = std::move(stack.back());
        stack.pop_back();
        if (done.result) {
            included.insert(done.node.get());
            list.push_back(done.node);
            if (!stack.empty()) stack.back().result = true;
        }
    }
}

void Ghost::Rebuild() {
    NodePtr source = original.GetNode();
    std::vector<NodePtr> sources;
    if (source) CollectCloned(source, sources);

    std::set<NodePtr> newClones;
    std::map<const Node*, CloneEntry> newCloneOf;

    ClearSlotRegistrations();
    RegisterSlot(&original, {.named = true, .listed = true});

    auto cloneFor = [&newCloneOf](const NodePtr& node) -> NodePtr {
        if (!node) return node;
        auto found = newCloneOf.find(node.get());
        return found == newCloneOf.end() ? node : found->second.clone;
    };

    for (const NodePtr& sourceNode : sources) {
        NodePtr clone;
        auto reused = cloneOf.find(sourceNode.get());
        if (reused != cloneOf.end() && reused->second.source.lock() == sourceNode) {
            clone = reused->second.clone;
        } else if (const NodeClass* record = NodeRegistry::Get().FindByType(*sourceNode)) {
            clone = record->Create();
        } else {
            // A node without a class record (a ghost inside the cloned part)
            // cannot be copied; it stays shared with the source.
            REPORT_WARNING("Ghost::Rebuild", DiagnosticCodes::kInternalWarning,
                           "Cannot copy node \"%s\" for ghost \"%s\": it has no class record; it is shared.",
                           sourceNode->GetName().c_str(), GetName().c_str());
            continue;
        }
        clone->CopyFrom(*sourceNode);
        newClones.insert(clone);
        newCloneOf[sourceNode.get()] = CloneEntry{sourceNode, clone};

        const auto sourceInputs = sourceNode->GetInputs();
        const auto cloneInputs = clone->GetInputs();
        for (size_t i = 0; i < sourceInputs.size() && i < cloneInputs.size(); ++i) {
            Slot* from = sourceInputs[i];
            Slot* to = cloneInputs[i];
            if (from->IsGhost()) {
                RegisterSlot(to, {.input = true, .named = true, .listed = true});
                if (from->IsDefault() && to->GetHeldNode() == from->GetHeldNode()) to->DisconnectAll(true);
            } else if (from->IsMulti()) {
                // Copy: connecting may post messages that change the source.
                std::vector<NodePtr> held = from->GetNodes();
                for (const NodePtr& node : held) to->Connect(cloneFor(node));
            } else {
                to->Connect(cloneFor(from->GetHeldNode()));
            }
        }
    }

    if (!sources.empty()) {
        target.Connect(cloneFor(sources.back()));
    } else {
        target.Connect(original.GetNode());
    }

    clones.swap(newClones);
    cloneOf.swap(newCloneOf);
    // Clones of the previous rebuild that were not reused go with the old set.
    newCloneOf.clear();
    newClones.clear();
    NotifyDependents(UpstreamGhostChanged);
}

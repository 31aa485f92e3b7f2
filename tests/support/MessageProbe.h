// Dependents for tests: nodes with one input slot that record the kinds of
// every message they receive, so tests can see what reaches the nodes
// downstream. MessageProbe<N> holds a value of type N, NodeProbe<T> a node
// of class T.
#pragma once

#include <memory>
#include <vector>

#include "graph/Slot.h"
#include "graph/ValueNode.h"

class RecordingNode : public Node {
public:
    void HandleMessage(const Message& message) override { kinds.push_back(message.kind); }

    int Count(MessageKind kind) const {
        int n = 0;
        for (MessageKind k : kinds) n += k == kind;
        return n;
    }

    std::vector<MessageKind> kinds;
};

template <ValueType N>
class MessageProbe : public RecordingNode {
public:
    MessageProbe() : input(this, InternSlotName("Probe input"), {.input = true, .named = true}) {}
    ValueSlot<N> input;
};

template <class T>
class NodeProbe : public RecordingNode {
public:
    NodeProbe() : input(this, InternSlotName("Probe input"), {.input = true, .named = true, .listed = true}) {}
    TypedSlot<T> input;
};

namespace ProbeDetail {
template <class Probe>
std::shared_ptr<Probe> Attach(const NodePtr& source) {
    auto probe = std::make_shared<Probe>();
    probe->input.Connect(source);
    probe->kinds.clear();  // the connection's own messages
    return probe;
}
}  // namespace ProbeDetail

// A probe listening to `source`, with the connection's own messages forgotten.
template <ValueType N>
std::shared_ptr<MessageProbe<N>> ProbeOn(const NodePtr& source) {
    return ProbeDetail::Attach<MessageProbe<N>>(source);
}
template <class T>
std::shared_ptr<NodeProbe<T>> ProbeOn(const NodePtr& source) {
    return ProbeDetail::Attach<NodeProbe<T>>(source);
}

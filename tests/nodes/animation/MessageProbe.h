// A dependent for tests: a node with one value input that records every
// message it receives, so tests can see what reaches the nodes downstream.
#pragma once

#include <memory>
#include <vector>

#include "graph/ValueNode.h"

template <int N>
class MessageProbe : public Node {
public:
    MessageProbe() : input(this, InternSlotName("Probe input"), false, true, true) {}

    void HandleMessage(const Message& message) override { kinds.push_back(message.kind); }

    int Count(int kind) const {
        int n = 0;
        for (int k : kinds) n += k == kind;
        return n;
    }

    ValueSlot<N> input;
    std::vector<int> kinds;
};

// A probe listening to `source` with its record emptied of the connection's
// own messages.
template <int N>
std::shared_ptr<MessageProbe<N>> ProbeOn(const NodePtr& source) {
    auto probe = std::make_shared<MessageProbe<N>>();
    probe->input.Connect(source);
    probe->kinds.clear();
    return probe;
}

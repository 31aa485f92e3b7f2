// A dependent for scene-node tests: a node with one input slot of class T
// that records the kinds of the messages it receives.
#pragma once

#include <memory>
#include <vector>

#include "graph/Slot.h"

template <class T>
class NodeProbe : public Node {
public:
    NodeProbe() : input(this, InternSlotName("Probe input"), false, true, true, true) {}

    void HandleMessage(const Message& message) override { kinds.push_back(message.kind); }

    int Count(int kind) const {
        int n = 0;
        for (int k : kinds) n += k == kind;
        return n;
    }

    TypedSlot<T> input;
    std::vector<int> kinds;
};

// A probe holding `source`, with the connection's own messages forgotten.
template <class T>
std::shared_ptr<NodeProbe<T>> ProbeOn(const NodePtr& source) {
    auto probe = std::make_shared<NodeProbe<T>>();
    probe->input.Connect(source);
    probe->kinds.clear();
    return probe;
}

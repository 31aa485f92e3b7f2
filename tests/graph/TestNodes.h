// Small node classes for the graph tests: a probe that records its messages
// and counts its operations, and computed float nodes registered under test
// display names ("Test Pass Float", "Test Negate Float", "Test Add Float").
#pragma once

#include <functional>
#include <vector>

#include "graph/NodeRegistry.h"
#include "graph/Slot.h"
#include "graph/ValueNode.h"

namespace graph_test {

// A plain node with one single and one multi input (both named and listed).
class ProbeNode : public Node {
public:
    struct Received {
        MessageKind kind;
        const Slot* slot;
        const Node* node;
    };

    ProbeNode()
        : single(this, InternSlotName("Single"), {.input = true, .named = true, .listed = true}),
          multi(this, InternSlotName("Multi"), {.multi = true, .input = true, .named = true, .listed = true}) {}

    void Operate() override {
        ++operations;
        if (onOperate) onOperate(*this);
    }
    void HandleMessage(const Message& message) override {
        received.push_back(Received{message.kind, message.slot, message.node.get()});
        if (onMessage) onMessage(*this, message);
    }
    void MarkDirty() { clean = false; }

    int Count(MessageKind kind) const {
        int n = 0;
        for (const Received& r : received) n += r.kind == kind;
        return n;
    }
    std::vector<MessageKind> Kinds() const {
        std::vector<MessageKind> kinds;
        for (const Received& r : received) kinds.push_back(r.kind);
        return kinds;
    }

    Slot single;
    Slot multi;
    int operations = 0;
    std::vector<Received> received;
    std::function<void(ProbeNode&, const Message&)> onMessage;
    std::function<void(ProbeNode&)> onOperate;
};

// The shape of the computed value nodes: a cached output, recomputed on the
// next read after an input changed; changes are passed on as ValueChanged.
class ComputedFloat : public ValueNode<kFloat> {
public:
    const void* GetValue() override {
        Evaluate();
        return &output;
    }
    void HandleMessage(const Message& message) override {
        if (message.kind == SlotConnectionChanged || message.kind == ValueChanged) {
            clean = false;
            NotifyDependents(ValueChanged);
        }
    }
    int operations = 0;

protected:
    float output = 0;
};

// Delivers its "In" input times Scale.
template <int Scale>
class ScaleFloat : public ComputedFloat {
public:
    ScaleFloat() : in(this, InternSlotName("In"), {.input = true, .named = true}) {}
    void Operate() override {
        ++operations;
        output = Scale * in.Get();
    }
    FloatSlot in;
};
using PassFloat = ScaleFloat<1>;
using NegateFloat = ScaleFloat<-1>;

// Delivers "A" + "B".
class AddFloat : public ComputedFloat {
public:
    AddFloat()
        : a(this, InternSlotName("A"), {.input = true, .named = true}), b(this, InternSlotName("B"), {.input = true, .named = true}) {}
    void Operate() override {
        ++operations;
        output = a.Get() + b.Get();
    }
    FloatSlot a;
    FloatSlot b;
};

inline float ValueOfNode(const NodePtr& node) { return *static_cast<const float*>(node->GetValue()); }

template <class T>
std::shared_ptr<T> Make() {
    return std::make_shared<T>();
}

inline std::shared_ptr<FloatNode> MakeFloat(float value) {
    auto node = std::make_shared<FloatNode>();
    node->SetValue(value);
    return node;
}

// Registers the classes above ("Test Pass Float", …); the tests' main does.
void RegisterTestNodes();

}  // namespace graph_test

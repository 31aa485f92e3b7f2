// "Stub": a graph node holding one shader stub. The text sits in the
// default node of the "Source" string slot; every new text is analysed at
// once, and the node then has one input slot per stub parameter (named by
// the parameter). A slot whose parameter keeps its name and type across a
// text change keeps its connection. What is connected to a parameter slot
// (a value node or another stub node) decides what the parameter stands for
// in the generated GLSL (ShaderBuilder).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "graph/ValueNode.h"
#include "shaders/StubAnalyzer.h"

class StubNode;

// The slot of a float or vector parameter: takes a stub node (as is, not
// resolved), or what a value slot of type N takes.
template <ValueType N>
class ValueStubSlot : public ValueSlot<N> {
public:
    using ValueSlot<N>::ValueSlot;
    bool AcceptsNode(const NodePtr& candidate) const override;
};

class StubNode : public Node {
public:
    StubNode();
    ~StubNode() override;

    void CopyFrom(const Node& source) override;
    void Operate() override;
    void HandleMessage(const Message& message) override;

    // The metadata of the last text with a valid name, or null.
    const StubMetadata* GetMetadata() const { return metadata.get(); }
    // The slot made for a parameter of the current metadata; null when the
    // parameter's type has no slot. A record that is not a parameter of the
    // current metadata raises std::out_of_range.
    Slot* GetParameterSlot(const StubParam& param) const;
    // The parameter slots keyed by their records; iteration follows the
    // parameters' order.
    const std::map<const StubParam*, std::unique_ptr<Slot>>& GetParameterSlots() const { return parameterSlots; }

    // The stub text (what the "Source" slot reads) and a way to set it: the
    // default value of "Source", announced to the node, which analyses it.
    const std::string& GetText() const { return source.Get(); }
    void SetText(const std::string& text) { source.Default().SetValue(text); }

    ValueSlot<kString> source;

private:
    std::unique_ptr<StubMetadata> metadata;
    std::map<const StubParam*, std::unique_ptr<Slot>> parameterSlots;
    std::map<std::string, Slot*> slotsByParameterName;
};

template <ValueType N>
bool ValueStubSlot<N>::AcceptsNode(const NodePtr& candidate) const {
    if (dynamic_cast<const StubNode*>(candidate.get())) return true;
    return ValueSlot<N>::AcceptsNode(candidate);
}

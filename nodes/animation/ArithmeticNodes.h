// Small computed value nodes that combine float values (spline outputs, time,
// constants) into floats and vectors: "Float To Float", "Floats To Vec3",
// "Floats To Vec4" and "MAdd". Each reads float value slots, keeps one output
// value and recomputes it lazily, on the next read after an input changed.
#pragma once

#include "graph/ValueNode.h"

// The shape the four share: an output of value type N, read through
// GetValue after pull evaluation, and a change of any input (a new
// connection or a new value) passed on to the dependents as ValueChanged.
template <ValueType N>
class ArithmeticNode : public ValueNode<N> {
public:
    using Type = ValueOf<N>;

    const void* GetValue() override {
        Node::Evaluate();
        return &output;
    }

    void HandleMessage(const Message& message) override {
        // Every time, dirty or not, so a change reaches every path downstream.
        if (message.kind == SlotConnectionChanged || message.kind == ValueChanged) {
            this->clean = false;
            this->NotifyDependents(ValueChanged);
        }
    }

protected:
    Type output{};
};

class FloatToFloatNode : public ArithmeticNode<kFloat> {
public:
    FloatToFloatNode();
    void Operate() override;

    FloatSlot x;
};

class FloatsToVec3Node : public ArithmeticNode<kVec3> {
public:
    FloatsToVec3Node();
    void Operate() override;

    FloatSlot x;
    FloatSlot y;
    FloatSlot z;
};

class FloatsToVec4Node : public ArithmeticNode<kVec4> {
public:
    FloatsToVec4Node();
    void Operate() override;

    FloatSlot x;
    FloatSlot y;
    FloatSlot z;
    FloatSlot w;
};

// B · A + C: a single-precision multiply, then a single-precision add.
class MaddNode : public ArithmeticNode<kFloat> {
public:
    MaddNode();
    void Operate() override;

    FloatSlot a;
    FloatSlot b;
    FloatSlot c;
};

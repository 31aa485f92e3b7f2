#include "nodes/animation/ArithmeticNodes.h"

#include "graph/NodeRegistry.h"

namespace {

// One shared name object per letter, whichever class has a slot of that name.
const SlotName kXName = InternSlotName("X");
const SlotName kYName = InternSlotName("Y");
const SlotName kZName = InternSlotName("Z");
const SlotName kWName = InternSlotName("W");
const SlotName kAName = InternSlotName("A");
const SlotName kBName = InternSlotName("B");
const SlotName kCName = InternSlotName("C");

// A single, named input (value slots are always listed), with the usual
// 0..1 editing range.
constexpr SlotOptions kInput{.input = true, .named = true};

}  // namespace

FloatToFloatNode::FloatToFloatNode() : x(this, kXName, kInput, 0, 1) {}

void FloatToFloatNode::Operate() { output = x.Get(); }

FloatsToVec3Node::FloatsToVec3Node()
    : x(this, kXName, kInput, 0, 1),
      y(this, kYName, kInput, 0, 1),
      z(this, kZName, kInput, 0, 1) {}

void FloatsToVec3Node::Operate() { output = Vec3{x.Get(), y.Get(), z.Get()}; }

FloatsToVec4Node::FloatsToVec4Node()
    : x(this, kXName, kInput, 0, 1),
      y(this, kYName, kInput, 0, 1),
      z(this, kZName, kInput, 0, 1),
      w(this, kWName, kInput, 0, 1) {}

void FloatsToVec4Node::Operate() { output = Vec4{x.Get(), y.Get(), z.Get(), w.Get()}; }

MaddNode::MaddNode()
    : a(this, kAName, kInput, 0, 1),
      b(this, kBName, kInput, 0, 1),
      c(this, kCName, kInput, 0, 1) {
    output = 1;
    a.SetDefault(1);
    b.SetDefault(1);
    c.SetDefault(0);
}

void MaddNode::Operate() {
    // The product is rounded to single precision before the add: the volatile
    // store keeps the compiler from contracting the two into one fused
    // multiply-add, which rounds once and gives different results.
    volatile float product = b.Get() * a.Get();
    output = product + c.Get();
}


// Value nodes and value slots.
//
// A value node produces one value of a fixed type. A value slot is a single
// input that accepts value nodes of one type and, when nothing else is
// connected, holds a private default value node, so an input always has a
// value. StaticValueNode is the constant node of each type ("Float" …
// "Vec4"); for textures it only points to a record it does not own (the
// "Texture" node that owns its image is nodes/scene/TextureNode.h).
#pragma once

#include <array>

#include "graph/Slot.h"
#include "graph/ValueTypes.h"

template <ValueType N>
class ValueNode : public Node {
public:
    using Type = ValueOf<N>;
    ValueNode() { valueType = N; }
    const void* GetValue() override = 0;
    const Type& Value() { return *static_cast<const Type*>(GetValue()); }
};

template <ValueType N>
class StaticValueNode : public ValueNode<N> {
public:
    using Type = ValueOf<N>;
    const void* GetValue() override { return &value; }
    // Stores the value and tells the dependents, unless it is unchanged
    // (a NaN always counts as a change).
    void SetValue(const Type& newValue) {
        if (newValue == value) return;
        value = newValue;
        this->NotifyDependents(ValueChanged);
    }

protected:
    Type value{};
};

template <ValueType N>
class ValueSlot : public TypedSlot<ValueNode<N>> {
public:
    using Type = ValueOf<N>;
    // A value slot is always listed; `options.listed` is ignored.
    ValueSlot(Node* owner, SlotName name, SlotOptions options, float rangeMin = 0, float rangeMax = 1)
        : TypedSlot<ValueNode<N>>(owner, std::move(name), WithListed(options)),
          defaultNode(std::make_shared<StaticValueNode<N>>()),
          rangeMin(rangeMin),
          rangeMax(rangeMax) {
        // Connected as ValueSlot::Connect connects it; its own default needs
        // no acceptance check.
        this->Hold(defaultNode);
        this->owner->Post(SlotConnectionChanged, this, defaultNode);
    }

    static SlotOptions WithListed(SlotOptions options) {
        options.listed = true;
        return options;
    }

    bool Connect(const NodePtr& candidate) override {
        // An empty reference reverts to the default, also from the empty
        // state that disconnecting the default itself leaves behind.
        if (candidate && candidate == this->node) return true;
        if (candidate && !this->AcceptsNode(candidate)) return false;
        if (!candidate && this->node == defaultNode) return true;
        this->Hold(candidate ? candidate : NodePtr(defaultNode));
        this->owner->Post(SlotConnectionChanged, this, candidate);
        return true;
    }
    void DisconnectAll(bool notify) override {
        if (this->node == defaultNode) return;
        this->Hold(defaultNode);
        if (notify) this->owner->Post(SlotConnectionChanged, this, nullptr);
    }
    void Disconnect(const NodePtr& passed) override {
        if (this->node != defaultNode) {
            this->Hold(defaultNode);
            this->owner->Post(SlotConnectionChanged, this, passed);
        } else {
            // Told to drop its own default: it holds nothing and reads the
            // default value (see GetSlotValue).
            this->Hold(nullptr);
        }
    }
    bool HasValueType(ValueType type) const override { return type == N; }
    bool IsDefault() const override { return this->node == defaultNode; }

    StaticValueNode<N>& Default() { return *defaultNode; }
    const std::shared_ptr<StaticValueNode<N>>& GetDefaultNode() const { return defaultNode; }

    // The current value: of the connected node (through ghosts) or the
    // default. A slot whose node resolves to nothing, or to a node of another
    // type after a ghost rebuild, reads its default value.
    const Type& Get() const {
        NodePtr current = this->GetNode();
        Node* source = current && current->GetValueType() == N ? current.get() : defaultNode.get();
        return *static_cast<const Type*>(source->GetValue());
    }

private:
    std::shared_ptr<StaticValueNode<N>> defaultNode;

public:
    // A suggested range for editing tools; the player never reads it.
    float rangeMin, rangeMax;
};

template <ValueType N>
const ValueOf<N>* GetSlotValue(const ValueSlot<N>& slot) {
    return &slot.Get();
}

// One zero-valued constant node per value type, used to ask a slot whether
// it accepts a value of a given type.
const std::array<NodePtr, 8>& ValueTypeProbes();

using FloatSlot = ValueSlot<kFloat>;
using FloatNode = StaticValueNode<kFloat>;

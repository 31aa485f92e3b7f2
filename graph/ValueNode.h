// Value nodes and value slots.
//
// A value node produces one value of a fixed type. A value slot is a single
// input that accepts value nodes of one type and, when nothing else is
// connected, holds a private default value node, so an input always has a
// value. StaticValueNode is the constant node of each type ("Float" …
// "Texture").
#pragma once

#include <array>

#include "core/ResourcePayloads.h"
#include "graph/Slot.h"
#include "graph/ValueTypes.h"

template <int N>
class ValueNode : public Node {
public:
    using Type = ValueOf<N>;
    ValueNode() { valueType = N; }
    const void* GetValue() override = 0;
    const Type& Value() { return *static_cast<const Type*>(GetValue()); }
};

template <int N>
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

// The "Texture" constant node owns the record its value points to: SetValue
// takes the new record and frees the one it replaces, and the node frees its
// record when it goes away (through the OpenGL layer, nodes/scene/TextureNode.cpp).
// A texture the node does not own (a render target's) must never be given to it.
//
// A document's image arrives as pixels in memory (SetImage, no OpenGL): the
// value is then a record with those pixels and no OpenGL texture yet, which
// the node makes when it is first evaluated with a context current. GetState
// tells whether that happened.
template <>
class StaticValueNode<kTexture> : public ValueNode<kTexture> {
public:
    using Type = Texture*;
    StaticValueNode() = default;
    ~StaticValueNode() override;
    const void* GetValue() override { return &value; }
    // Takes ownership of `newValue`; the same pointer again changes nothing.
    // A record with an OpenGL texture is ready, one without waits for the
    // node's evaluation, none is empty.
    void SetValue(Type newValue);
    // Replaces the value with a record holding `image` (state Waiting).
    void SetImage(ImagePayload image);
    // No texture, because its data was refused (the reason is logged).
    void SetFailed();
    ResourceState GetState() const { return state; }
    // Makes the OpenGL texture of a waiting image when a context is current;
    // fails (logged) when the image is larger than this OpenGL can hold.
    void Operate() override;

protected:
    Type value = nullptr;
    ResourceState state = ResourceState::Empty;
};

template <int N>
class ValueSlot : public TypedSlot<ValueNode<N>> {
public:
    using Type = ValueOf<N>;
    ValueSlot(Node* owner, SlotName name, bool multi, bool input, bool named, float rangeMin = 0,
              float rangeMax = 1)
        : TypedSlot<ValueNode<N>>(owner, std::move(name), multi, input, named, true),
          defaultNode(std::make_shared<StaticValueNode<N>>()),
          rangeMin(rangeMin),
          rangeMax(rangeMax) {
        // Connected as ValueSlot::Connect connects it; its own default needs
        // no acceptance check.
        this->Hold(defaultNode);
        this->owner->Post(SlotConnectionChanged, this, defaultNode);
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
    bool HasValueType(int type) const override { return type == N; }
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

template <int N>
const ValueOf<N>* GetSlotValue(const ValueSlot<N>& slot) {
    return &slot.Get();
}

// One zero-valued constant node per value type, used to ask a slot whether
// it accepts a value of a given type.
const std::array<NodePtr, 8>& ValueTypeProbes();

using FloatSlot = ValueSlot<kFloat>;
using FloatNode = StaticValueNode<kFloat>;

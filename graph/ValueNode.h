// Value nodes and value slots.
//
// A value node produces one value of a fixed type. A value slot is a single
// input that accepts value nodes of one type and, when nothing else is
// connected, holds a private default value node, so an input always has a
// value (made when first asked for; see ValueSlot). StaticValueNode is the constant node of each type ("Float" …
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
    //
    // A slot made while its owner is being constructed holds its default
    // without making the node: most defaults of a loaded document are
    // connected over or only read, so the node is made when someone asks for
    // it (GetNode, GetHeldNode, Default, GetDefaultNode, or a new default
    // value its owner must hear of), holding the value set so far. A slot
    // added to a node in use makes it at once and tells the owner, as
    // connecting it does.
    ValueSlot(Node* owner, SlotName name, SlotOptions options, float rangeMin = 0, float rangeMax = 1)
        : TypedSlot<ValueNode<N>>(owner, std::move(name), WithListed(options)), rangeMin(rangeMin), rangeMax(rangeMax) {
        if (this->owner->weak_from_this().expired()) {
            // Nobody would hear of it yet.
            this->defaultUnmade = true;
            return;
        }
        defaultNode = NewDefault();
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
        if (!candidate && IsDefault()) return true;
        if (candidate) {
            this->defaultUnmade = false;
            this->Hold(candidate);
        } else {
            HoldDefault();
        }
        this->owner->Post(SlotConnectionChanged, this, candidate);
        return true;
    }
    void DisconnectAll(bool notify) override {
        if (IsDefault()) return;
        HoldDefault();
        if (notify) this->owner->Post(SlotConnectionChanged, this, nullptr);
    }
    void Disconnect(const NodePtr& passed) override {
        if (!this->IsHeldOrEmpty(passed)) return;
        if (!IsDefault()) {
            HoldDefault();
            this->owner->Post(SlotConnectionChanged, this, passed);
        } else {
            // Told to drop its own default: it holds nothing and reads the
            // default value (see GetSlotValue).
            this->defaultUnmade = false;
            this->Hold(nullptr);
        }
    }
    // Only ValueNode<N> gives a node the value type N, so the type answers
    // what a dynamic_cast to ValueNode<N> would, at a fraction of its cost.
    bool AcceptsNode(const NodePtr& candidate) const override {
        if (!candidate) return false;
        NodePtr resolved = candidate->Resolve();
        return resolved && resolved->GetValueType() == N;
    }
    bool HasValueType(ValueType type) const override { return type == N; }
    bool IsDefault() const override { return this->defaultUnmade || (defaultNode && this->node == defaultNode); }

    StaticValueNode<N>& Default() { return *GetDefaultNode(); }
    const std::shared_ptr<StaticValueNode<N>>& GetDefaultNode() const {
        const_cast<ValueSlot*>(this)->MakeDefault();
        return defaultNode;
    }
    // Sets the default value as Default().SetValue does, without making the
    // node while no one could hear of the change: the default is connected
    // over, or the owner is still being constructed.
    void SetDefault(const Type& newValue) {
        if (!defaultNode) {
            if (newValue == unmadeValue) return;
            if (!this->defaultUnmade || this->owner->weak_from_this().expired()) {
                unmadeValue = newValue;
                return;
            }
            MakeDefault();
        }
        defaultNode->SetValue(newValue);
    }
    // The default value, wherever it is kept.
    const Type& DefaultValue() const { return defaultNode ? defaultNode->Value() : unmadeValue; }

    // The current value: of the connected node (through ghosts) or the
    // default. A slot whose node resolves to nothing, or to a node of another
    // type after a ghost rebuild, reads its default value.
    const Type& Get() const {
        if (this->defaultUnmade) return unmadeValue;
        NodePtr current = this->GetNode();
        if (current && current->GetValueType() == N) return *static_cast<const Type*>(current->GetValue());
        return DefaultValue();
    }

protected:
    void MakeDefault() override {
        if (!defaultNode) {
            defaultNode = NewDefault();
            // It has no dependent yet, so setting its value tells nobody.
            defaultNode->SetValue(unmadeValue);
        }
        if (this->defaultUnmade) {
            // The owner heard nothing when the slot took its default (it was
            // being constructed); it hears nothing now either.
            this->defaultUnmade = false;
            this->Hold(defaultNode);
        }
    }

private:
    static std::shared_ptr<StaticValueNode<N>> NewDefault() { return std::make_shared<StaticValueNode<N>>(); }
    // Back to the default, made or not; the node held until now is released.
    void HoldDefault() {
        if (defaultNode) {
            this->Hold(defaultNode);
        } else {
            this->Hold(nullptr);
            this->defaultUnmade = true;
        }
    }

    std::shared_ptr<StaticValueNode<N>> defaultNode;
    Type unmadeValue{};  // the default value until the node is made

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

/*
 * Exercises typed value slots, which hold a node of their value type or fall back to a default
 * value node. Reads go through GetSlotValue. The tests cover zero values of fresh slots, when a
 * new value counts as a change, refusal of nodes of another type, the return to the default on
 * disconnecting, ghosts that stand in for other nodes, and defaults that are made only on first
 * request. ValueOwner inherits ProbeNode's `received` list, so the messages each slot operation
 * causes can be counted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "render/Texture.h"
#include "graph/Ghost.h"
#include "graph/NodeRegistry.h"
#include "tests/graph/TestNodes.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Numbers.h"

namespace {

using graph_test::MakeFloat;
using graph_test::ProbeNode;


// A node with one value slot of several types.
class ValueOwner : public ProbeNode {
public:
    // Each of the six value slots is an input and is named. The inherited `single` and `multi`
    // slots are also present.
    ValueOwner()
        : f(this, InternSlotName("F"), {.input = true, .named = true}),
          v3(this, InternSlotName("V3"), {.input = true, .named = true}),
          m(this, InternSlotName("M"), {.input = true, .named = true}),
          t(this, InternSlotName("T"), {.input = true, .named = true}),
          s(this, InternSlotName("S"), {.input = true, .named = true}),
          u(this, InternSlotName("U"), {.input = true, .named = true}) {}
    ValueSlot<kFloat> f;
    ValueSlot<kVec3> v3;
    ValueSlot<kMatrix> m;
    ValueSlot<kTexture> t;
    ValueSlot<kString> s;
    ValueSlot<kUint> u;
};

// Looks up a registered class by its name and creates a node of it. The lookup result is used
// without a null check.
NodePtr Create(const char* name) { return NodeRegistry::Get().FindByName(name)->Create(); }

class ValueSlotTest : public testing::Test {
protected:
    std::shared_ptr<ValueOwner> owner = std::make_shared<ValueOwner>();
};

// Each fresh slot reads its type's zero value. The matrix is also checked element by element, and
// a texture reads as a null pointer.
TEST_F(ValueSlotTest, FreshSlotsReadTheZeroValueAtTheirDefault) {
    EXPECT_EQ(*GetSlotValue(owner->f), 0.0f);
    EXPECT_EQ(*GetSlotValue(owner->v3), Vec3{});
    EXPECT_EQ(*GetSlotValue(owner->m), Matrix{});
    for (float element : GetSlotValue(owner->m)->m) EXPECT_EQ(element, 0.0f);
    EXPECT_EQ(*GetSlotValue(owner->t), nullptr);
    EXPECT_EQ(*GetSlotValue(owner->s), "");
    EXPECT_EQ(*GetSlotValue(owner->u), 0u);
    for (const Slot* slot : std::initializer_list<const Slot*>{&owner->f, &owner->v3, &owner->m, &owner->t, &owner->s}) {
        EXPECT_TRUE(slot->IsDefault());
        // At the default, the node the slot reads from is the node it holds.
        EXPECT_EQ(slot->GetNode(), slot->GetHeldNode());
    }
    // HasValueType is true only for the slot's own type.
    EXPECT_TRUE(owner->v3.HasValueType(kVec3));
    EXPECT_FALSE(owner->v3.HasValueType(kFloat));
}

TEST(ConstantNodeTest, MatrixReadsSixteenZerosAndTextureReadsNull) {
    NodePtr matrixNode = Create("Matrix");
    NodePtr textureNode = Create("Texture");
    // The node's value is read as a Matrix, and each element must be zero.
    const Matrix& matrix = *static_cast<const Matrix*>(matrixNode->GetValue());
    for (float element : matrix.m) EXPECT_EQ(element, 0.0f);
    EXPECT_EQ(*static_cast<Texture* const*>(textureNode->GetValue()), nullptr);
}

// Whether a new value counts as a change (a NaN always does).
struct SetValueCase {
    const char* name;
    float before;
    float after;
    int messages;
};

class SetValueTest : public testing::TestWithParam<SetValueCase> {};

TEST_P(SetValueTest, ValueChangedOnlyForARealChange) {
    auto owner = std::make_shared<ValueOwner>();
    auto constant = MakeFloat(GetParam().before);
    ASSERT_TRUE(owner->f.Connect(constant));
    owner->received.clear();
    constant->SetValue(GetParam().after);
    constant->SetValue(GetParam().after);  // the second time is never news, except for NaN
    EXPECT_EQ(owner->Count(ValueChanged), GetParam().messages);
}

// 0.0f == -0.0f is true, so the sign change is not news. A NaN compares unequal even to itself, so
// each NaN set counts: 2 from NaN or from 1.0f.
INSTANTIATE_TEST_SUITE_P(Floats, SetValueTest,
                         testing::Values(SetValueCase{"SameValue", 2.0f, 2.0f, 0},
                                         SetValueCase{"NewValue", 2.0f, 3.0f, 1},
                                         SetValueCase{"NegativeZero", 0.0f, -0.0f, 0},
                                         SetValueCase{"NaNEveryTime", kNaN, kNaN, 2},
                                         SetValueCase{"NaNFromNumber", 1.0f, kNaN, 2}),
                         [](const testing::TestParamInfo<SetValueCase>& param) {
                             // Uses each case's `name` as its test name.
                             return std::string(param.param.name);
                         });

// Setting the default node to its current 0 is silent, while each NaN posts. For the Vec3 node,
// setting all zeros again posts nothing, and a single NaN component posts once.
TEST_F(ValueSlotTest, DefaultNodeSettingIsQuietWhenUnchangedAndReachesTheOwner) {
    owner->f.Default().SetValue(0.0f);
    EXPECT_EQ(owner->Count(ValueChanged), 0);
    owner->f.Default().SetValue(kNaN);
    owner->f.Default().SetValue(kNaN);
    EXPECT_EQ(owner->Count(ValueChanged), 2);

    auto vector = std::make_shared<StaticValueNode<kVec3>>();
    owner->v3.Connect(vector);
    owner->received.clear();
    vector->SetValue(Vec3{0, 0, 0});
    vector->SetValue(Vec3{0, kNaN, 0});
    EXPECT_EQ(owner->Count(ValueChanged), 1);
}

// A Vec3 node and a plain ProbeNode are refused. The slot stays at its default, gains no dependent
// entry and sends no message. A float constant is accepted, and DisconnectAll(true) restores the
// default with its 2.5 kept.
TEST_F(ValueSlotTest, OnlyNodesOfTheSlotTypeAreAccepted) {
    owner->f.Default().SetValue(2.5f);
    const NodePtr vec3 = Create("Vec3");
    owner->received.clear();
    EXPECT_FALSE(owner->f.Connect(vec3));
    EXPECT_FALSE(owner->f.Connect(std::make_shared<ProbeNode>()));
    EXPECT_TRUE(owner->f.IsDefault());
    EXPECT_TRUE(vec3->GetDependents().empty());
    EXPECT_TRUE(owner->received.empty());

    auto constant = MakeFloat(7.0f);
    EXPECT_TRUE(owner->f.Connect(constant));
    EXPECT_FALSE(owner->f.IsDefault());
    EXPECT_EQ(*GetSlotValue(owner->f), 7.0f);
    EXPECT_EQ(owner->Count(SlotConnectionChanged), 1);

    owner->f.DisconnectAll(true);
    EXPECT_TRUE(owner->f.IsDefault());
    EXPECT_EQ(*GetSlotValue(owner->f), 2.5f);  // the default kept its setting
    EXPECT_TRUE(constant->GetDependents().empty());
    EXPECT_EQ(owner->Count(SlotConnectionChanged), 2);

    owner->received.clear();
    owner->f.DisconnectAll(true);  // already at the default: nothing happens
    EXPECT_TRUE(owner->received.empty());
}

// Connecting empty returns true and reverts to the default. The message carries a null node, and
// repeating at the default is silent but still returns true.
TEST_F(ValueSlotTest, ConnectingEmptyRevertsToTheDefault) {
    ASSERT_TRUE(owner->f.Connect(MakeFloat(4)));
    owner->received.clear();
    EXPECT_TRUE(owner->f.Connect(nullptr));
    EXPECT_TRUE(owner->f.IsDefault());
    ASSERT_EQ(owner->Count(SlotConnectionChanged), 1);
    EXPECT_EQ(owner->received[0].node, nullptr);

    owner->received.clear();
    EXPECT_TRUE(owner->f.Connect(nullptr));  // already at the default
    EXPECT_TRUE(owner->received.empty());
}

// Disconnecting the held constant puts the default back and removes the slot from the constant's
// dependents.
TEST_F(ValueSlotTest, DisconnectOfTheHeldNodePutsTheDefaultBack) {
    auto constant = MakeFloat(4);
    ASSERT_TRUE(owner->f.Connect(constant));
    owner->received.clear();
    owner->f.Disconnect(constant);
    EXPECT_TRUE(owner->f.IsDefault());
    EXPECT_TRUE(constant->GetDependents().empty());
    EXPECT_EQ(owner->Count(SlotConnectionChanged), 1);
}

// The node passed was never held, so one error is logged and nothing changes.
TEST_F(ValueSlotTest, DisconnectOfAnotherNodeLogsAndKeepsTheHeldOne) {
    auto constant = MakeFloat(4);
    ASSERT_TRUE(owner->f.Connect(constant));
    owner->received.clear();
    LogCapture log;
    owner->f.Disconnect(MakeFloat(9));
    EXPECT_EQ(owner->f.GetHeldNode(), constant);
    EXPECT_EQ(constant->GetDependents(), std::vector<Slot*>{&owner->f});
    EXPECT_TRUE(owner->received.empty());
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].level, kLogError);
}

// Told to drop its own default, the slot holds nothing but still reads the
// default value, and connecting empty or disconnecting all brings it back.
TEST_F(ValueSlotTest, SlotThatDroppedItsDefaultStillReadsAndRecovers) {
    owner->f.Default().SetValue(1.5f);
    // Passing null drops the default itself. The slot then holds nothing but is not at its
    // default.
    owner->f.Disconnect(nullptr);
    EXPECT_EQ(owner->f.GetHeldNode(), nullptr);
    EXPECT_FALSE(owner->f.IsDefault());
    EXPECT_EQ(*GetSlotValue(owner->f), 1.5f);

    EXPECT_TRUE(owner->f.Connect(nullptr));
    EXPECT_TRUE(owner->f.IsDefault());

    owner->f.Disconnect(nullptr);
    owner->f.DisconnectAll(true);
    EXPECT_TRUE(owner->f.IsDefault());
    // After recovery, the default node lists this slot exactly once.
    EXPECT_EQ(owner->f.GetDefaultNode()->GetDependents(), std::vector<Slot*>{&owner->f});
}

// A ghost is accepted only while Resolve gives a node of the slot's type, so f accepts it and v3
// does not. The slot holds the ghost itself but reads through it.
TEST_F(ValueSlotTest, GhostIsAcceptedWhileItStandsForANodeOfTheSlotType) {
    auto ghost = std::make_shared<Ghost>();
    EXPECT_FALSE(owner->f.Connect(ghost));  // stands for nothing yet

    auto constant = MakeFloat(6);
    ASSERT_TRUE(ghost->original.Connect(constant));
    EXPECT_EQ(ghost->Resolve(), constant);
    EXPECT_FALSE(owner->v3.Connect(ghost));
    ASSERT_TRUE(owner->f.Connect(ghost));
    EXPECT_EQ(owner->f.GetHeldNode(), ghost);
    EXPECT_EQ(*GetSlotValue(owner->f), 6.0f);

    // Later the ghost stands for a node of another type, then for nothing:
    // the slot reads its default.
    owner->f.Default().SetValue(-1);
    ghost->original.Connect(Create("Vec3"));
    // The ghost now resolves to a Vec3 node, so the float slot falls back to its default, -1.
    EXPECT_EQ(*GetSlotValue(owner->f), -1.0f);
    ghost->original.Connect(nullptr);
    EXPECT_EQ(ghost->Resolve(), nullptr);
    EXPECT_EQ(*GetSlotValue(owner->f), -1.0f);
}

// --- Defaults made on first request ----------------------------------------------

// Slots made with their owner hold a default that is made only when asked for;
// until then the value set on it is kept by the slot, and every way of asking
// must find the node the slot would have held from the start.
struct FirstRequestCase {
    const char* name;
    std::function<NodePtr(ValueSlot<kFloat>&)> ask;
};

class DefaultFirstRequestTest : public testing::TestWithParam<FirstRequestCase> {};

// Before the request, the slot holds an unmade default that reads 0 and leaves the owner complete.
// The request makes the node, which the slot both holds and has as default. The slot is listed
// once among its dependents, and no message is sent. A later real change posts one ValueChanged.
TEST_P(DefaultFirstRequestTest, MakesTheHeldDefaultWithItsValueSilently) {
    auto owner = std::make_shared<ValueOwner>();
    ValueSlot<kFloat>& slot = owner->f;
    ASSERT_TRUE(slot.HoldsUnmadeDefault());
    slot.SetDefault(0.0f);  // unchanged: no reason to make it
    ASSERT_TRUE(slot.HoldsUnmadeDefault());
    EXPECT_TRUE(slot.IsDefault());
    EXPECT_EQ(*GetSlotValue(slot), 0.0f);
    EXPECT_TRUE(owner->IsComplete());

    const NodePtr made = GetParam().ask(slot);
    EXPECT_FALSE(slot.HoldsUnmadeDefault());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made, slot.GetHeldNode());
    EXPECT_EQ(made, slot.GetDefaultNode());
    EXPECT_TRUE(slot.IsDefault());
    EXPECT_EQ(made->GetDependents(), std::vector<Slot*>{&slot});
    EXPECT_TRUE(owner->received.empty());  // the owner heard of its default when the slot was made, as then

    slot.SetDefault(3.0f);
    EXPECT_EQ(*GetSlotValue(slot), 3.0f);
    EXPECT_EQ(owner->Count(ValueChanged), 1);
}

// The four ways are GetNode, GetHeldNode, Default() and GetDefaultNode.
INSTANTIATE_TEST_SUITE_P(
    Requests, DefaultFirstRequestTest,
    testing::Values(FirstRequestCase{"GetNode", [](ValueSlot<kFloat>& s) { return s.GetNode(); }},
                    FirstRequestCase{"GetHeldNode", [](ValueSlot<kFloat>& s) { return s.GetHeldNode(); }},
                    FirstRequestCase{"Default", [](ValueSlot<kFloat>& s) { return s.Default().shared_from_this(); }},
                    FirstRequestCase{"GetDefaultNode", [](ValueSlot<kFloat>& s) -> NodePtr { return s.GetDefaultNode(); }}),
    [](const testing::TestParamInfo<FirstRequestCase>& param) { return std::string(param.param.name); });

// 2.0 differs from the zero the slot keeps, so the default is made and the owner hears one
// ValueChanged naming the made node.
TEST(DefaultRequestTest, NewValueTheOwnerHearsMakesTheDefaultOnce) {
    auto owner = std::make_shared<ValueOwner>();
    owner->f.SetDefault(2.0f);
    EXPECT_FALSE(owner->f.HoldsUnmadeDefault());
    EXPECT_EQ(owner->Count(ValueChanged), 1);
    ASSERT_EQ(owner->received.size(), 1u);
    EXPECT_EQ(owner->received[0].node, owner->f.GetHeldNode().get());
}

// While the constant is held, HoldsUnmadeDefault is false and the 1.5 set twice posts nothing.
// DisconnectAll returns to an unmade default that reads 1.5. The two SlotConnectionChanged come
// from the connect and the disconnect.
TEST(DefaultRequestTest, ValueSetWhileConnectedOverIsReadAfterDisconnecting) {
    auto owner = std::make_shared<ValueOwner>();
    auto constant = MakeFloat(7);
    ASSERT_TRUE(owner->f.Connect(constant));
    owner->f.SetDefault(1.5f);
    owner->f.SetDefault(1.5f);
    EXPECT_FALSE(owner->f.HoldsUnmadeDefault());
    EXPECT_FALSE(owner->f.IsDefault());
    EXPECT_EQ(*GetSlotValue(owner->f), 7.0f);
    EXPECT_EQ(owner->Count(ValueChanged), 0);  // nobody holds the default to hear of it

    owner->f.DisconnectAll(true);
    EXPECT_TRUE(owner->f.HoldsUnmadeDefault());  // still not needed
    EXPECT_TRUE(owner->f.IsDefault());
    EXPECT_EQ(*GetSlotValue(owner->f), 1.5f);
    EXPECT_TRUE(constant->GetDependents().empty());
    EXPECT_EQ(owner->Count(SlotConnectionChanged), 2);

    // Dropped, then back: the same value, now on a made node.
    owner->f.Disconnect(nullptr);
    EXPECT_FALSE(owner->f.IsDefault());
    EXPECT_EQ(owner->f.GetHeldNode(), nullptr);
    EXPECT_EQ(*GetSlotValue(owner->f), 1.5f);
    // Calling Default() is a first request, so this makes the node with the kept 1.5. Connecting
    // empty then holds that same node.
    EXPECT_EQ(owner->f.Default().Value(), 1.5f);
    owner->f.Connect(nullptr);
    EXPECT_EQ(owner->f.GetHeldNode(), owner->f.GetDefaultNode());
    EXPECT_EQ(*GetSlotValue(owner->f), 1.5f);
}

// `a` keeps an unmade default, which is read as 0, so 0 + 0.5 = 0.5 after one Operate.
// CollectUpstream leaves it out of the list and does not make it.
TEST(DefaultRequestTest, UnmadeDefaultsEvaluateAndAreNotCollected) {
    auto sum = std::make_shared<graph_test::AddFloat>();
    auto half = MakeFloat(0.5f);
    ASSERT_TRUE(sum->b.Connect(half));
    EXPECT_TRUE(sum->a.HoldsUnmadeDefault());
    EXPECT_TRUE(sum->IsComplete());
    EXPECT_EQ(graph_test::ValueOfNode(sum), 0.5f);
    EXPECT_EQ(sum->operations, 1);

    std::vector<NodePtr> list;
    sum->CollectUpstream(list, true);
    EXPECT_EQ(list, (std::vector<NodePtr>{half, sum}));
    EXPECT_TRUE(sum->a.HoldsUnmadeDefault());
}

// A slot added to a node in use makes its default at once and tells the owner.
TEST(DefaultRequestTest, SlotAddedToANodeInUseMakesItsDefaultAtOnce) {
    // Constructing a slot on an owner that already has a shared owner makes the default at once.
    // The owner hears SlotConnectionChanged naming it.
    auto owner = std::make_shared<ProbeNode>();
    ValueSlot<kFloat> added(owner.get(), InternSlotName("Added"), {.input = true});
    EXPECT_FALSE(added.HoldsUnmadeDefault());
    ASSERT_EQ(owner->Count(SlotConnectionChanged), 1);
    EXPECT_EQ(owner->received[0].node, added.GetHeldNode().get());
    // Clears the owner's registrations, which list the stack slot `added`, before that slot is
    // destroyed at the end of the test.
    owner->ClearSlotRegistrations();
}

// ValueTypeProbes gives one node for each of the types 0 through 7. Each node reports its own
// type, and v3 accepts only the kVec3 one.
TEST(ValueTypeProbesTest, OneZeroValueNodePerType) {
    const std::array<NodePtr, 8>& probes = ValueTypeProbes();
    auto owner = std::make_shared<ValueOwner>();
    for (int type = 0; type < 8; ++type) {
        ASSERT_NE(probes[type], nullptr);
        EXPECT_EQ(probes[type]->GetValueType(), ValueType{type});
        EXPECT_EQ(owner->v3.AcceptsNode(probes[type]), ValueType{type} == kVec3) << type;
    }
}

}  // namespace

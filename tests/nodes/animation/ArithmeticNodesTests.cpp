/*
 * Tests the arithmetic nodes. They are looked up in the registry by display name and checked for
 * their float input slots. MAdd is checked for its defaults and its formula, and Float To Float
 * for passing every value through bit for bit. Nodes are wired with Connect to FloatNode constants
 * or driven through slot defaults. A probe attached with ProbeOn records the ValueChanged messages
 * that reach downstream. Recompute counts show that each input change is forwarded at once, while
 * the value is only computed when someone reads it.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <typeinfo>

#include "graph/NodeRegistry.h"
#include "nodes/animation/ArithmeticNodes.h"
#include "tests/support/MessageProbe.h"
#include "tests/support/Numbers.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// A FloatNode holding a fixed value, used as an upstream source; tests keep the returned pointer
// when they later change that value.
std::shared_ptr<FloatNode> Constant(float value) {
    auto node = std::make_shared<FloatNode>();
    node->SetValue(value);
    return node;
}

// One row per registered class: the display name used for the registry lookup, the expected
// dynamic type, the output value type, and the input slot names in the order GetInputs must list
// them.
struct ClassCase {
    const char* displayName;
    const std::type_info* type;
    ValueType valueType;
    std::vector<std::string> slots;  // inputs, in order
};

TEST(ArithmeticNodesTest, RegisteredWithTheirInputs) {
    const ClassCase cases[] = {
        {"Float To Float", &typeid(FloatToFloatNode), kFloat, {"X"}},
        {"Floats To Vec3", &typeid(FloatsToVec3Node), kVec3, {"X", "Y", "Z"}},
        {"Floats To Vec4", &typeid(FloatsToVec4Node), kVec4, {"X", "Y", "Z", "W"}},
        {"MAdd", &typeid(MaddNode), kFloat, {"A", "B", "C"}},
    };
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(c.displayName);
        const NodeClass* record = NodeRegistry::Get().FindByName(c.displayName);
        ASSERT_NE(record, nullptr);
        NodePtr node = record->Create();
        const Node& made = *node;
        // typeid on a reference to a polymorphic Node yields the dynamic type of the object Create
        // built, not Node.
        EXPECT_EQ(typeid(made), *c.type);
        EXPECT_EQ(node->GetValueType(), c.valueType);
        ASSERT_EQ(node->GetInputs().size(), c.slots.size());
        for (size_t i = 0; i < c.slots.size(); ++i) {
            // The slot found by name must be the same pointer as the input at the same position,
            // so name lookup and input order agree.
            Slot* slot = node->FindSlot(std::string_view(c.slots[i]));
            EXPECT_EQ(node->GetInputs()[i], slot);
            ASSERT_NE(slot, nullptr);
            // One shared name object per letter, across classes.
            EXPECT_EQ(slot->GetName(), InternSlotName(c.slots[i]));
            EXPECT_TRUE(slot->HasValueType(kFloat));
        }
    }
}

// With nothing connected, the defaults a = 1, b = 1, c = 0 give 1·1 + 0 = 1; the second read after
// IsClean shows the cached value matches the computed one.
TEST(ArithmeticNodesTest, FreshMaddYieldsOne) {
    auto madd = std::make_shared<MaddNode>();
    EXPECT_EQ(madd->a.Get(), 1.0f);
    EXPECT_EQ(madd->b.Get(), 1.0f);
    EXPECT_EQ(madd->c.Get(), 0.0f);
    EXPECT_EQ(madd->Value(), 1.0f);
    EXPECT_TRUE(madd->IsClean());
    EXPECT_EQ(madd->Value(), 1.0f);
}

struct MaddCase {
    const char* name;
    float a, b, c;
    float expected;
};

class MaddTest : public testing::TestWithParam<MaddCase> {};

TEST_P(MaddTest, MultipliesThenAdds) {
    const MaddCase& m = GetParam();
    auto madd = std::make_shared<MaddNode>();
    madd->a.Connect(Constant(m.a));
    madd->b.Connect(Constant(m.b));
    madd->c.Connect(Constant(m.c));
    // NaN never equals itself, so it is checked with isnan; other results are compared by bit
    // pattern, so rounding differences and the sign of zero both count.
    if (std::isnan(m.expected)) {
        EXPECT_TRUE(std::isnan(madd->Value()));
    } else {
        EXPECT_EQ(std::bit_cast<uint32_t>(madd->Value()), std::bit_cast<uint32_t>(m.expected));
    }
}

// (1 + 2^-12)² = 1 + 2^-11 + 2^-24 rounds to 1 + 2^-11 in single precision;
// a fused multiply-add would keep the 2^-24.
constexpr float kOnePlus = 1.0f + 0x1p-12f;

// Plain gives 3·4 + 0.5 = 12.5; the rounded product minus the same value gives exactly 0, showing
// multiply and add are separate; infinity times zero is NaN, and adding 1 keeps it NaN.
INSTANTIATE_TEST_SUITE_P(Cases, MaddTest,
                         testing::Values(MaddCase{"Plain", 3, 4, 0.5f, 12.5f},
                                         MaddCase{"ProductRoundedBeforeTheAdd", kOnePlus, kOnePlus,
                                                  -(1.0f + 0x1p-11f), 0.0f},
                                         MaddCase{"InfinityTimesZeroIsNaN", kInf, 0, 1, kNaN}),
                         [](const testing::TestParamInfo<MaddCase>& p) { return p.param.name; });

TEST(ArithmeticNodesTest, FloatToFloatPassesEveryValueUnchanged) {
    auto node = std::make_shared<FloatToFloatNode>();
    auto source = std::make_shared<FloatNode>();
    node->x.Connect(source);
    // Both NaN signs, the infinities, negative zero and the smallest denormal are included, so the
    // bit comparison catches any canonicalised NaN, flushed denormal or sign change on zero.
    const float values[] = {kNaN, -kNaN, kInf, -kInf, -0.0f, std::numeric_limits<float>::denorm_min(), 3.25f};
    for (float v : values) {
        source->SetValue(v);
        EXPECT_EQ(std::bit_cast<uint32_t>(node->Value()), std::bit_cast<uint32_t>(v)) << v;
    }
}

TEST(ArithmeticNodesTest, Vec4TakesItsInputsInOrder) {
    auto node = std::make_shared<FloatsToVec4Node>();
    node->x.Connect(Constant(1));
    node->y.Connect(Constant(2));
    node->z.Connect(Constant(3));
    node->w.Connect(Constant(4));
    EXPECT_EQ(node->Value(), (Vec4{1, 2, 3, 4}));
}

// Counts how often the vector is recomputed.
class CountingVec3Node : public FloatsToVec3Node {
public:
    // Counts each computation before delegating to the real one, so tests can see when the vector
    // is actually rebuilt.
    void Operate() override {
        ++operations;
        FloatsToVec3Node::Operate();
    }
    int operations = 0;
};

// X and Z are set through their slot defaults, while Y is connected to a constant whose value is
// then changed.
TEST(ArithmeticNodesTest, ChangedInputIsRecomputedOnTheNextRead) {
    auto vec = std::make_shared<CountingVec3Node>();
    vec->x.Default().SetValue(1);
    vec->z.Default().SetValue(3);
    auto y = Constant(2);
    vec->y.Connect(y);
    auto probe = ProbeOn<kVec3>(vec);
    EXPECT_EQ(probe->input.Get(), (Vec3{1, 2, 3}));
    EXPECT_EQ(vec->operations, 1);

    y->SetValue(5);
    EXPECT_EQ(probe->Count(ValueChanged), 1);
    EXPECT_EQ(vec->operations, 1);  // nothing computed until someone reads
    EXPECT_EQ(probe->input.Get(), (Vec3{1, 5, 3}));
    // Two reads after the change cost only one extra computation, so the second read uses the
    // cached vector.
    EXPECT_EQ(probe->input.Get(), (Vec3{1, 5, 3}));
    EXPECT_EQ(vec->operations, 2);
}

TEST(ArithmeticNodesTest, EveryInputChangeIsPassedOn) {
    // Unlike a node that reports only its first change, each change goes
    // downstream even while the node is still dirty.
    auto node = std::make_shared<FloatToFloatNode>();
    auto probe = ProbeOn<kFloat>(node);
    node->x.Default().SetValue(1);
    node->x.Default().SetValue(2);
    // Both default changes arrive while the node is still dirty, yet each one sends its own
    // ValueChanged; no one has read, so the node stays unclean.
    EXPECT_EQ(probe->Count(ValueChanged), 2);
    EXPECT_FALSE(node->IsClean());
}

TEST(ArithmeticNodesTest, ConnectingAnInputTellsTheDependentsBeforeAnyRead) {
    auto node = std::make_shared<FloatToFloatNode>();
    auto probe = ProbeOn<kFloat>(node);
    // Reading first makes the node clean, and the unconnected X yields its default 0; clearing the
    // record afterwards leaves only the messages caused by the connection.
    EXPECT_EQ(node->Value(), 0.0f);
    probe->kinds.clear();

    node->x.Connect(Constant(6));
    EXPECT_EQ(probe->Count(ValueChanged), 1);
    EXPECT_FALSE(node->IsClean());
    EXPECT_EQ(node->Value(), 6.0f);

    // The flag passed to DisconnectAll makes the slot fall back to its default 0, which sends a
    // second ValueChanged.
    node->x.DisconnectAll(true);  // back to the default
    EXPECT_EQ(probe->Count(ValueChanged), 2);
    EXPECT_EQ(node->Value(), 0.0f);
}

TEST(ArithmeticNodesTest, ChainsPropagateThroughEveryNode) {
    // time -> MAdd -> Floats To Vec3: a change at the start reaches the end.
    auto source = Constant(1);
    // MAdd gets a = 1 from the source, b = 2 and the default c = 0, so Z reads 1·2 + 0 = 2; after
    // the source becomes 4 it reads 4·2 = 8.
    auto madd = std::make_shared<MaddNode>();
    madd->a.Connect(source);
    madd->b.Default().SetValue(2);
    auto vec = std::make_shared<FloatsToVec3Node>();
    vec->z.Connect(madd);
    auto probe = ProbeOn<kVec3>(vec);
    EXPECT_EQ(probe->input.Get().z, 2.0f);

    source->SetValue(4);
    // A single change at the source yields exactly one ValueChanged at the probe, two nodes
    // downstream.
    EXPECT_EQ(probe->Count(ValueChanged), 1);
    EXPECT_EQ(probe->input.Get().z, 8.0f);
}

}  // namespace

/*
 * Tests for NodeRegistry lookups. FindByName matches a class's display name exactly, Create
 * returns a new node each time, and FindByType maps a created node back to the record that made
 * it.
 */
#include <gtest/gtest.h>

#include <string>

#include "graph/NodeRegistry.h"
#include "graph/ValueNode.h"

namespace {

TEST(NodeRegistryTest, FloatCreatesAZeroFloatValueNode) {
    const NodeClass* record = NodeRegistry::Get().FindByName("Float");
    ASSERT_NE(record, nullptr);
    NodePtr node = record->Create();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetValueType(), kFloat);
    EXPECT_EQ(*static_cast<const float*>(node->GetValue()), 0.0f);
    // A created node resolves to itself.
    EXPECT_EQ(node->Resolve(), node);  // owned as soon as Create returns
}

TEST(NodeRegistryTest, UnknownNamesFindNothing) {
    // Matching is exact: lower case, a ghost name, an empty name and a trailing space all find
    // nothing.
    for (const char* name : {"float", "ghost", "Ghost", "", "Float "}) {
        EXPECT_EQ(NodeRegistry::Get().FindByName(name), nullptr) << '"' << name << '"';
    }
}

TEST(NodeRegistryTest, EachCreateMakesADistinctNode) {
    const NodeClass* record = NodeRegistry::Get().FindByName("Graph");
    ASSERT_NE(record, nullptr);
    // Two Create calls on one record return different pointers.
    EXPECT_NE(record->Create(), record->Create());
}

// The eight constant value classes: created by name, each knows its type and
// is found again by its class.
struct ValueClassCase {
    const char* name;
    ValueType valueType;
};

class ValueClassTest : public testing::TestWithParam<ValueClassCase> {};

TEST_P(ValueClassTest, CreatedNodeHasItsTypeAndMapsBackToItsRecord) {
    const NodeClass* record = NodeRegistry::Get().FindByName(GetParam().name);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->displayName, GetParam().name);
    NodePtr node = record->Create();
    EXPECT_EQ(node->GetValueType(), GetParam().valueType);
    EXPECT_NE(node->GetValue(), nullptr);
    // FindByType returns the same record FindByName did, so the name-to-node-to-record round trip
    // closes.
    EXPECT_EQ(NodeRegistry::Get().FindByType(*node), record);
}

INSTANTIATE_TEST_SUITE_P(Constants, ValueClassTest,
                         testing::Values(ValueClassCase{"Float", kFloat}, ValueClassCase{"Vec2", kVec2},
                                         ValueClassCase{"Vec3", kVec3}, ValueClassCase{"Vec4", kVec4},
                                         ValueClassCase{"Uint", kUint}, ValueClassCase{"Matrix", kMatrix},
                                         ValueClassCase{"String", kString}, ValueClassCase{"Texture", kTexture}),
                         [](const testing::TestParamInfo<ValueClassCase>& param) {
                             // Each instantiated test is named after its class name, such as
                             // "Vec3".
                             return std::string(param.param.name);
                         });

TEST(NodeRegistryTest, DocumentShapeClassesAreRegistered) {
    for (const char* name : {"Document", "Graph", "Properties"}) {
        const NodeClass* record = NodeRegistry::Get().FindByName(name);
        ASSERT_NE(record, nullptr) << name;
        // Each document-shape class passes the same round trip from name to node to record.
        EXPECT_EQ(NodeRegistry::Get().FindByType(*record->Create()), record) << name;
    }
}

}  // namespace

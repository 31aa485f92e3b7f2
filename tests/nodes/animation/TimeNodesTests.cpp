/*
 * Checks the two time nodes. The registry creates both under their display names as float nodes
 * that start at zero. Every live GlobalTimeNode takes each time fired on the frame-time event,
 * while a SceneTimeNode does not. A value-changed message goes out only when the stored time
 * really changes. Destroying a global time node takes its handler off the event. ProbeOn attaches
 * a dependent that records the kinds of message it hears.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/EngineEvents.h"
#include "graph/NodeRegistry.h"
#include "nodes/animation/TimeNodes.h"
#include "tests/support/MessageProbe.h"
#include "tests/support/Numbers.h"

namespace {


// Builds the same member delegate the node puts on the frame-time event, so Contains can tell
// whether that node is still subscribed; the pointer only serves as the delegate's identity.
DelegateOf<float> FrameTimeDelegateOf(GlobalTimeNode* node) {
    return Delegate::ForMember<GlobalTimeNode, &GlobalTimeNode::OnGlobalTime, float>(node);
}

TEST(TimeNodesTest, RegisteredUnderTheirDisplayNames) {
    const NodeClass* global = NodeRegistry::Get().FindByName("Global Time");
    const NodeClass* scene = NodeRegistry::Get().FindByName("Scene Time");
    ASSERT_NE(global, nullptr);
    ASSERT_NE(scene, nullptr);

    NodePtr globalNode = global->Create();
    NodePtr sceneNode = scene->Create();
    EXPECT_NE(dynamic_cast<GlobalTimeNode*>(globalNode.get()), nullptr);
    const Node& made = *sceneNode;
    EXPECT_EQ(typeid(made), typeid(SceneTimeNode));
    for (const NodePtr& node : {globalNode, sceneNode}) {
        EXPECT_EQ(node->GetValueType(), kFloat);
        EXPECT_EQ(*static_cast<const float*>(node->GetValue()), 0.0f);
        EXPECT_TRUE(node->GetNamedSlots().empty());
    }
    // FindByType maps a created instance back to the record that made it.
    EXPECT_EQ(NodeRegistry::Get().FindByType(*globalNode), global);
}

TEST(TimeNodesTest, EveryGlobalTimeNodeFollowsTheFrameTime) {
    auto first = std::make_shared<GlobalTimeNode>();
    auto second = std::make_shared<GlobalTimeNode>();
    auto scene = std::make_shared<SceneTimeNode>();

    FrameTimeEvent().Fire(12.5f);

    EXPECT_EQ(first->Value(), 12.5f);
    EXPECT_EQ(second->Value(), 12.5f);
    EXPECT_EQ(scene->Value(), 0.0f);  // a scene pushes its own time
}

// What the dependents of a global time node hear for a sequence of frame times.
struct FrameSequenceCase {
    const char* name;
    std::vector<float> times;
    int valueChanges;
};

class GlobalTimeNotificationTest : public testing::TestWithParam<FrameSequenceCase> {};

TEST_P(GlobalTimeNotificationTest, SendsValueChangedOnlyWhenTheTimeChanges) {
    auto node = std::make_shared<GlobalTimeNode>();
    auto probe = ProbeOn<kFloat>(node);

    for (float t : GetParam().times) FrameTimeEvent().Fire(t);

    EXPECT_EQ(probe->Count(ValueChanged), GetParam().valueChanges);
    // Equal sizes mean the probe heard no message kind other than ValueChanged.
    EXPECT_EQ(probe->kinds.size(), static_cast<size_t>(GetParam().valueChanges));
}

// Each case's name becomes its test name. A node starts at 0, so firing 0 changes nothing. NaN
// never equals itself, so every NaN frame counts as a change. In BackFromNaN, NaN and then 1 are
// two changes, and the repeated 1 is none.
INSTANTIATE_TEST_SUITE_P(
    Sequences, GlobalTimeNotificationTest,
    testing::Values(FrameSequenceCase{"InitialZero", {0.0f}, 0},
                    FrameSequenceCase{"SameTimeTwice", {3.0f, 3.0f}, 1},
                    FrameSequenceCase{"AdvancingTime", {1.0f, 2.0f, 3.0f}, 3},
                    FrameSequenceCase{"NaNEveryFrame", {kNaN, kNaN, kNaN}, 3},
                    FrameSequenceCase{"BackFromNaN", {kNaN, 1.0f, 1.0f}, 2}),
    [](const testing::TestParamInfo<FrameSequenceCase>& p) { return p.param.name; });

TEST(TimeNodesTest, DestroyedGlobalTimeNodeLeavesTheFrameEvent) {
    // The event is shared, so its size is compared with the count taken before this node
    // subscribes, not with a fixed number.
    const size_t before = FrameTimeEvent().Size();
    GlobalTimeNode* raw = nullptr;
    {
        // A graph holds the node through a slot; dropping the graph destroys it.
        auto holder = ProbeOn<kFloat>(std::make_shared<GlobalTimeNode>());
        // raw is kept only to rebuild the delegate for the membership checks once the node is
        // gone.
        raw = static_cast<GlobalTimeNode*>(holder->input.GetHeldNode().get());
        EXPECT_TRUE(FrameTimeEvent().Contains(FrameTimeDelegateOf(raw)));
        EXPECT_EQ(FrameTimeEvent().Size(), before + 1);
    }
    EXPECT_FALSE(FrameTimeEvent().Contains(FrameTimeDelegateOf(raw)));
    EXPECT_EQ(FrameTimeEvent().Size(), before);
    FrameTimeEvent().Fire(7.0f);  // must not reach the destroyed node
}

}  // namespace

#include <gtest/gtest.h>

#include <memory>

#include "nodes/animation/ArithmeticNodes.h"
#include "nodes/animation/TimeNodes.h"
#include "nodes/scene/SceneNode.h"
#include "tests/nodes/scene/RenderSupport.h"

namespace {

using scene_test::CreateAs;

// Not a "Scene Time" as far as collection goes.
class DerivedSceneTime : public SceneTimeNode {};

std::shared_ptr<SceneNode> SceneWithCamera() {
    auto scene = CreateAs<SceneNode>("Scene");
    EXPECT_TRUE(scene->camera.Connect(CreateAs<CameraNode>("Camera")));
    return scene;
}

TEST(SceneTimeTest, ASharedSceneTimeFollowsEachSceneInTurn) {
    auto time = CreateAs<SceneTimeNode>("Scene Time");
    // Reached through a computed node on one scene, directly on the other.
    auto copy = CreateAs<FloatToFloatNode>("Float To Float");
    ASSERT_TRUE(copy->x.Connect(time));
    auto first = SceneWithCamera();
    auto second = SceneWithCamera();
    ASSERT_TRUE(first->ambientFactor.Connect(copy));
    ASSERT_TRUE(second->shadowSpread.Connect(time));

    first->SetSceneTime(3);
    EXPECT_EQ(time->Value(), 3.0f);
    EXPECT_EQ(first->ambientFactor.Get(), 3.0f);
    second->SetSceneTime(5);
    EXPECT_EQ(time->Value(), 5.0f);
    // Whatever pulls after the second scene sees the second time.
    EXPECT_EQ(first->ambientFactor.Get(), 5.0f);

    ASSERT_EQ(first->GetSceneTimeSlot().GetCount(), 1u);
    EXPECT_EQ(first->GetSceneTimeSlot().GetNodes()[0], time);
    // The scene does not hold itself (that would keep it alive for ever).
    for (const NodePtr& node : first->GetCollectedNodes()) EXPECT_NE(node, first);
    std::weak_ptr<SceneNode> gone = first;
    first.reset();
    EXPECT_TRUE(gone.expired());
}

TEST(SceneTimeTest, OnlyExactSceneTimeNodesAreCollected) {
    auto scene = SceneWithCamera();
    auto exact = CreateAs<SceneTimeNode>("Scene Time");
    auto derived = std::make_shared<DerivedSceneTime>();
    auto global = CreateAs<GlobalTimeNode>("Global Time");
    ASSERT_TRUE(scene->ambientFactor.Connect(exact));
    ASSERT_TRUE(scene->shadowSpread.Connect(derived));
    ASSERT_TRUE(scene->sampleSpread.Connect(global));

    scene->SetSceneTime(2);
    EXPECT_EQ(exact->Value(), 2.0f);
    EXPECT_EQ(derived->Value(), 0.0f);
    EXPECT_EQ(scene->GetSceneTimeSlot().GetCount(), 1u);
}

TEST(SceneTimeTest, ConnectionsUpstreamMakeTheSceneCollectAgain) {
    auto scene = SceneWithCamera();
    auto before = CreateAs<SceneTimeNode>("Scene Time");
    auto copy = CreateAs<FloatToFloatNode>("Float To Float");
    ASSERT_TRUE(copy->x.Connect(before));
    ASSERT_TRUE(scene->ambientFactor.Connect(copy));
    scene->SetSceneTime(1);
    EXPECT_EQ(before->Value(), 1.0f);

    // A new connection upstream of the scene (not on it) swaps the time node.
    auto after = CreateAs<SceneTimeNode>("Scene Time");
    ASSERT_TRUE(copy->x.Connect(after));
    scene->SetSceneTime(4);
    EXPECT_EQ(after->Value(), 4.0f);
    EXPECT_EQ(before->Value(), 1.0f);
    EXPECT_EQ(scene->GetSceneTimeSlot().GetCount(), 1u);

    // A value change alone does not collect again.
    EXPECT_TRUE(scene->IsClean());
    after->SetValue(9);
    EXPECT_TRUE(scene->IsClean());
}

TEST(SceneTimeTest, ASceneWithoutCameraNeverCollects) {
    auto scene = CreateAs<SceneNode>("Scene");
    auto time = CreateAs<SceneTimeNode>("Scene Time");
    ASSERT_TRUE(scene->ambientFactor.Connect(time));  // recomputes completeness
    EXPECT_FALSE(scene->IsComplete());
    scene->SetSceneTime(6);
    EXPECT_EQ(time->Value(), 0.0f);
    EXPECT_TRUE(scene->GetCollectedNodes().empty());

    ASSERT_TRUE(scene->camera.Connect(CreateAs<CameraNode>("Camera")));
    scene->SetSceneTime(6);
    EXPECT_EQ(time->Value(), 6.0f);
}

}  // namespace

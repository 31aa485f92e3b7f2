/*
 * Tests for the document's shape, name-change notices through graphs, and Ghost nodes. A ghost
 * whose `original` slot holds a source resolves to that source when none of the source's chain has
 * ghost-flagged slots. Otherwise it resolves to clones, and each flagged slot appears on the ghost
 * by name, owned by a clone. The GhostTest fixtures build a source, ghost and consumer chain, then
 * read the result through the consumer, so every expected number is what the consumer delivers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "graph/Document.h"
#include "graph/Ghost.h"
#include "tests/graph/TestNodes.h"
#include "tests/support/LogCapture.h"

namespace {

using graph_test::AddFloat;
using graph_test::Make;
using graph_test::MakeFloat;
using graph_test::PassFloat;
using graph_test::ProbeNode;
using graph_test::ValueOfNode;

// --- Document, graphs and properties ------------------------------------------

TEST(PropertiesTest, FreshPropertiesDeliver135Bpm) {
    auto properties = Make<PropertiesNode>();
    // A fresh Properties node delivers 135 from its default, not from a connection, and the range
    // checks below show 135 lies inside 60 to 160.
    EXPECT_EQ(*GetSlotValue(properties->bpm), 135.0f);
    EXPECT_TRUE(properties->bpm.IsDefault());
    // Lookup uses the slot's display name "BPM", not the member name.
    EXPECT_EQ(properties->FindSlot("BPM"), &properties->bpm);
    EXPECT_EQ(properties->bpm.rangeMin, 60.0f);
    EXPECT_EQ(properties->bpm.rangeMax, 160.0f);
}

TEST(DocumentTest, SlotsAcceptOnlyTheirClasses) {
    auto document = Make<Document>();
    auto graph = Make<Graph>();
    auto properties = Make<PropertiesNode>();
    // Wrong-class connects are refused and leave both slots empty, so the right-class connects
    // below are the first ones made.
    EXPECT_FALSE(document->properties.Connect(graph));
    EXPECT_FALSE(document->graphs.Connect(properties));
    EXPECT_TRUE(document->properties.Connect(properties));
    EXPECT_TRUE(document->graphs.Connect(graph));
    // `graphs` takes more than one node: two distinct graphs give a count of 2.
    EXPECT_TRUE(document->graphs.Connect(Make<Graph>()));
    EXPECT_EQ(document->graphs.GetCount(), 2u);
    for (const char* name : {"graphs", "movie", "properties"}) EXPECT_NE(document->FindSlot(name), nullptr) << name;
    // Slot names match case-sensitively: "Graphs" finds nothing.
    EXPECT_EQ(document->FindSlot("Graphs"), nullptr);
}

class GraphNameTest : public testing::Test {
protected:
    void SetUp() override {
        graph->nodes.Connect(member);
        watcher->multi.Connect(graph);
        // Connecting the graph may already have sent the watcher notices, so they are cleared and
        // each test counts only its own.
        watcher->received.clear();
    }
    std::shared_ptr<Graph> graph = Make<Graph>();
    std::shared_ptr<ProbeNode> member = Make<ProbeNode>();
    std::shared_ptr<ProbeNode> watcher = Make<ProbeNode>();
};

TEST_F(GraphNameTest, RenamingAMemberDoesNotNotifyTheGraph) {
    member->SetName("Spline 1");
    // The member counts its own rename once, but the graph does not forward a member's rename to
    // the watcher.
    EXPECT_EQ(member->Count(NameChanged), 1);
    EXPECT_TRUE(watcher->received.empty());
}

TEST_F(GraphNameTest, GraphPassesItsOwnNameChangeOn) {
    graph->SetName("Intro");
    ASSERT_EQ(watcher->Count(NameChanged), 1);
    EXPECT_EQ(watcher->received[0].node, graph.get());
    EXPECT_EQ(watcher->received[0].slot, &watcher->multi);
}

TEST_F(GraphNameTest, GraphsHoldingEachOtherPassANameChangeOnOnce) {
    auto other = Make<Graph>();
    // The two graphs now hold each other, so a notice that travelled the loop naively would come
    // back around.
    graph->nodes.Connect(other);
    other->nodes.Connect(graph);
    watcher->received.clear();
    other->SetName("Loop");
    // Only one NameChanged reaches the watcher, even though `graph` is reachable from `other`
    // twice over.
    EXPECT_EQ(watcher->Count(NameChanged), 1);
    // This undoes the mutual holding this test set up, so the graphs do not keep each other alive
    // after the test.
    other->nodes.DisconnectAll(false);
}

// --- Ghosts -----------------------------------------------------------------------

// A ghost of `source`, and a consumer that reads the ghost.
class GhostTest : public testing::Test {
protected:
    // The original must be connected first: the fresh-ghost test shows a consumer refuses a ghost
    // that stands for nothing.
    void Instantiate() {
        ASSERT_TRUE(ghost->original.Connect(source));
        ASSERT_TRUE(consumer->in.Connect(ghost));
    }
    float Delivered() { return ValueOfNode(consumer); }

    std::shared_ptr<PassFloat> source = Make<PassFloat>();
    std::shared_ptr<Ghost> ghost = Make<Ghost>();
    std::shared_ptr<PassFloat> consumer = Make<PassFloat>();
};

TEST_F(GhostTest, FreshGhostStandsForNothing) {
    EXPECT_EQ(ghost->Resolve(), nullptr);
    EXPECT_TRUE(ghost->IsGhost());
    EXPECT_FALSE(consumer->in.Connect(ghost));
    EXPECT_EQ(ghost->FindSlot("Original"), &ghost->original);
}

TEST_F(GhostTest, ExposedInputFeedsOnlyTheGhostsCopy) {
    source->in.SetGhost(true);
    source->in.Connect(MakeFloat(2));
    EXPECT_EQ(ghost->FindSlot("In"), nullptr);  // exists only once there is a source
    Instantiate();

    Slot* exposed = ghost->FindSlot("In");
    ASSERT_NE(exposed, nullptr);
    EXPECT_NE(exposed->GetOwner(), source.get());
    EXPECT_EQ(ghost->GetClones().size(), 1u);
    EXPECT_NE(ghost->Resolve(), source);
    // The clone's slot starts at its own default of 0. The 2 fed to the source's slot does not
    // carry over.
    EXPECT_EQ(Delivered(), 0.0f);  // the copy's own default

    auto feed = MakeFloat(7);
    ASSERT_TRUE(exposed->Connect(feed));
    EXPECT_EQ(Delivered(), 7.0f);
    feed->SetValue(9);
    EXPECT_EQ(Delivered(), 9.0f);
    // Feeding the ghost's copy with 7 and then 9 leaves the source reading its own 2.
    EXPECT_EQ(ValueOfNode(source), 2.0f);

    // The copy is not part of what the document lists.
    std::vector<NodePtr> list;
    // With `true`, the walk goes through the ghost, and the counts show it lists the source and
    // the feed once each.
    consumer->CollectUpstream(list, true);
    EXPECT_EQ(std::count(list.begin(), list.end(), ghost->Resolve()), 0);
    EXPECT_EQ(std::count(list.begin(), list.end(), source), 1);
    EXPECT_EQ(std::count(list.begin(), list.end(), feed), 1);
}

TEST_F(GhostTest, EvaluatingTheGhostEvaluatesItsExposedInputsNotTheSource) {
    source->in.SetGhost(true);
    Instantiate();
    auto upstream = Make<PassFloat>();
    ASSERT_TRUE(ghost->FindSlot("In")->Connect(upstream));
    ghost->Evaluate();
    EXPECT_EQ(upstream->operations, 1);
    // The ghost's evaluation reaches the node feeding its exposed slot once and never runs the
    // source's own operation.
    EXPECT_EQ(source->operations, 0);
}

// source("In") <- inner("A" exposed, "B" shared)
class GhostChainTest : public GhostTest {
protected:
    // Flagging inner's "A" before instantiating gives two clones, one of the source and one of
    // inner. "A" is then fed 5, and "B" stays shared.
    void SetUp() override {
        inner->a.SetGhost(true);
        ASSERT_TRUE(source->in.Connect(inner));
        Instantiate();
        ASSERT_NE(ghost->FindSlot("A"), nullptr);
        ASSERT_TRUE(ghost->FindSlot("A")->Connect(MakeFloat(5)));
    }
    std::shared_ptr<AddFloat> inner = Make<AddFloat>();
};

TEST_F(GhostChainTest, UpstreamConnectionRebuildReusesTheClones) {
    const std::set<NodePtr> before = ghost->GetClones();
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(Delivered(), 5.0f);
    auto watcher = Make<ProbeNode>();
    watcher->multi.Connect(ghost);
    watcher->received.clear();

    ASSERT_TRUE(inner->b.Connect(MakeFloat(1)));
    // Connecting "B" rebuilds the ghost but keeps the same clone objects.
    EXPECT_EQ(ghost->GetClones(), before);
    EXPECT_GE(watcher->Count(UpstreamGhostChanged), 1);
    // The consumer reads 5 from the fed "A" plus 1 from the now-connected "B", giving 6. The
    // source itself reads inner's unfed "A" (0) plus 1, giving 1.
    EXPECT_EQ(Delivered(), 6.0f);  // the fed "A" stayed, the new "B" is shared
    EXPECT_EQ(ValueOfNode(source), 1.0f);
}

TEST_F(GhostChainTest, SourceDefaultsAreSharedUntilTheSlotIsExposed) {
    inner->b.Default().SetValue(3);
    // The shared default makes 5 + 3 = 8.
    EXPECT_EQ(Delivered(), 8.0f);  // the copy reads the source's default node

    inner->b.SetGhost(true);
    Slot* exposedB = ghost->FindSlot("B");
    ASSERT_NE(exposedB, nullptr);
    EXPECT_TRUE(exposedB->IsDefault());
    EXPECT_NE(exposedB->GetHeldNode(), inner->b.GetHeldNode());
    // Once "B" is exposed, the clone gets a separate default node starting at 0, so the result is
    // 5 + 0 = 5. Later changes to the source's default reach only the source (0 + 4 = 4).
    EXPECT_EQ(Delivered(), 5.0f);
    inner->b.Default().SetValue(4);
    EXPECT_EQ(Delivered(), 5.0f);
    EXPECT_EQ(ValueOfNode(source), 4.0f);
}

TEST_F(GhostTest, WithoutExposedSlotsTheGhostIsTheSourceAndTellsEveryRebuild) {
    Instantiate();
    EXPECT_EQ(ghost->Resolve(), source);
    EXPECT_TRUE(ghost->GetClones().empty());
    EXPECT_EQ(ghost->FindSlot("In"), nullptr);

    auto watcher = Make<ProbeNode>();
    watcher->multi.Connect(ghost);
    // Every connection to the source produces exactly one UpstreamGhostChanged, and the consumer
    // sees the new value at once.
    for (int change = 1; change <= 3; ++change) {
        watcher->received.clear();
        source->in.Connect(MakeFloat(static_cast<float>(change)));
        EXPECT_EQ(watcher->Count(UpstreamGhostChanged), 1) << change;
        EXPECT_EQ(Delivered(), static_cast<float>(change));
    }
    watcher->received.clear();
    // A manual Rebuild also sends exactly one notice.
    ghost->Rebuild();
    EXPECT_EQ(watcher->Count(UpstreamGhostChanged), 1);
}

TEST_F(GhostTest, NewSourceReplacesTheClones) {
    source->in.SetGhost(true);
    Instantiate();
    std::weak_ptr<Node> oldClone = ghost->Resolve();
    auto other = Make<graph_test::NegateFloat>();
    other->in.SetGhost(true);
    ASSERT_TRUE(ghost->original.Connect(other));
    // The old clone is freed as soon as the new original connects, since the weak pointer has
    // expired.
    EXPECT_TRUE(oldClone.expired());
    ASSERT_NE(ghost->FindSlot("In"), nullptr);
    ghost->FindSlot("In")->Connect(MakeFloat(2));
    // The new clone negates its fed 2, giving -2.
    EXPECT_EQ(Delivered(), -2.0f);
}

TEST_F(GhostTest, GhostOfAGhostFollowsTheInnerCopy) {
    source->in.SetGhost(true);
    Instantiate();
    auto outer = Make<Ghost>();
    ASSERT_TRUE(outer->original.Connect(ghost));
    // An outer ghost of a ghost resolves to the inner ghost's clone, not to a copy of its own.
    EXPECT_EQ(outer->Resolve(), ghost->Resolve());
    ghost->FindSlot("In")->Connect(MakeFloat(3));
    EXPECT_EQ(ValueOfNode(outer->Resolve()), 3.0f);
}

// A ghost inside the part to be copied has no class record to copy it by: it
// stays shared with the source, with a warning, and the rest still works.
TEST_F(GhostTest, GhostInsideTheCopiedPartIsSharedWithAWarning) {
    source->in.SetGhost(true);
    Instantiate();
    auto feeder = Make<PassFloat>();
    feeder->in.SetGhost(true);
    feeder->in.Connect(MakeFloat(4));
    ASSERT_TRUE(ghost->FindSlot("In")->Connect(feeder));
    auto top = Make<PassFloat>();
    ASSERT_TRUE(top->in.Connect(ghost));

    // The capture collects the warning logged while the outer ghost is built.
    LogCapture log;
    auto outer = Make<Ghost>();
    ASSERT_TRUE(outer->original.Connect(top));
    EXPECT_GE(log.Count("[Ghost::Rebuild():", kLogWarning), 1);
    EXPECT_EQ(outer->GetClones().size(), 2u);  // feeder and top, not the inner ghost
    EXPECT_NE(outer->FindSlot("In"), nullptr);
    EXPECT_EQ(ValueOfNode(outer->Resolve()), 4.0f);
}

}  // namespace

/*
 * Exercises how slots link nodes, and what follows from linking: dependents lists, messages, pull
 * evaluation, queue order, upstream collection, slot registration, long chains and loops. Most
 * tests build ProbeNode graphs. A ProbeNode records each handled message in `received` and counts
 * its Operate calls in `operations`. Tests often clear `received` after setup, so only the step
 * under test is checked. Results are read right after Connect, Post or SetValue returns, so
 * messages posted from outside a handler are handled before that call returns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "graph/MessageQueue.h"
#include "tests/graph/TestNodes.h"
#include "tests/support/LogCapture.h"

namespace {

using graph_test::Make;
using graph_test::ProbeNode;

// Counts how often `slot` appears in the node's dependents list. A result of 1 shows the slot is
// listed once with no duplicate entry, and 0 shows it was removed.
size_t Occurrences(const Node& node, const Slot* slot) {
    const auto& dependents = node.GetDependents();
    return static_cast<size_t>(std::count(dependents.begin(), dependents.end(), slot));
}

// Each test gets a fresh `owner`, whose inherited `single` and `multi` slots are under test, and
// two free nodes `a` and `b` to connect.
class SlotTest : public testing::Test {
protected:
    std::shared_ptr<ProbeNode> owner = Make<ProbeNode>();
    std::shared_ptr<ProbeNode> a = Make<ProbeNode>();
    std::shared_ptr<ProbeNode> b = Make<ProbeNode>();
};

// Connecting the node a single slot already holds still returns true, but it posts nothing and
// adds no second dependent entry.
TEST_F(SlotTest, SingleConnectOfTheHeldNodeIsQuiet) {
    ASSERT_TRUE(owner->single.Connect(a));
    // Drops the message from the first connection, so the emptiness check covers only the repeat.
    owner->received.clear();
    EXPECT_TRUE(owner->single.Connect(a));
    EXPECT_TRUE(owner->received.empty());
    EXPECT_EQ(Occurrences(*a, &owner->single), 1u);
}

// Replacing the held node posts one SlotConnectionChanged that carries the slot and the new node
// `b`. The dependent entry moves from `a` to `b`.
TEST_F(SlotTest, SingleConnectOfAnotherNodeMovesTheDependent) {
    ASSERT_TRUE(owner->single.Connect(a));
    owner->received.clear();
    EXPECT_TRUE(owner->single.Connect(b));
    EXPECT_EQ(owner->Count(SlotConnectionChanged), 1);
    ASSERT_FALSE(owner->received.empty());
    EXPECT_EQ(owner->received[0].slot, &owner->single);
    EXPECT_EQ(owner->received[0].node, b.get());
    EXPECT_EQ(Occurrences(*a, &owner->single), 0u);
    EXPECT_EQ(Occurrences(*b, &owner->single), 1u);
    EXPECT_EQ(owner->single.GetHeldNode(), b);
}

// Connecting a node a multi slot already holds returns false. The list stays {a, b}, and only the
// two successful connections posted, giving a count of 2.
TEST_F(SlotTest, MultiConnectOfAHeldNodeIsRefused) {
    EXPECT_TRUE(owner->multi.Connect(a));
    EXPECT_TRUE(owner->multi.Connect(b));
    EXPECT_FALSE(owner->multi.Connect(a));
    EXPECT_EQ(owner->multi.GetNodes(), (std::vector<NodePtr>{a, b}));
    EXPECT_EQ(Occurrences(*a, &owner->multi), 1u);
    EXPECT_EQ(owner->Count(SlotConnectionChanged), 2);
}

// Disconnecting a node the multi slot does not hold logs one error and leaves both the list and
// the messages untouched.
TEST_F(SlotTest, MultiDisconnectOfAnUnheldNodeLogsAndChangesNothing) {
    ASSERT_TRUE(owner->multi.Connect(a));
    owner->received.clear();
    LogCapture log;
    owner->multi.Disconnect(b);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].level, kLogError);
    // rfind starting at position 0 can match only at the start of the text, so a result of 0 means
    // the text begins with this prefix.
    EXPECT_EQ(log.Entries()[0].text.rfind("[Slot::Disconnect():", 0), 0u);
    EXPECT_NE(log.Entries()[0].text.find("]: Node was not found."), std::string::npos);
    EXPECT_EQ(owner->multi.GetNodes(), std::vector<NodePtr>{a});
    EXPECT_TRUE(owner->received.empty());
}

// Removing the middle of three nodes leaves {a, c} in their connect order. The single message
// names the removed node `b`.
TEST_F(SlotTest, MultiDisconnectKeepsTheOrderOfTheRest) {
    auto c = Make<ProbeNode>();
    for (const NodePtr& node : {NodePtr(a), NodePtr(b), NodePtr(c)}) owner->multi.Connect(node);
    owner->received.clear();
    owner->multi.Disconnect(b);
    EXPECT_EQ(owner->multi.GetNodes(), (std::vector<NodePtr>{a, c}));
    EXPECT_EQ(Occurrences(*b, &owner->multi), 0u);
    ASSERT_EQ(owner->Count(SlotConnectionChanged), 1);
    EXPECT_EQ(owner->received[0].node, b.get());
}

// A multi slot of many nodes finds them through an index: every node taken
// out, in any order and however the index placed it, must be found as gone,
// and every node still held as held.
TEST_F(SlotTest, LargeMultiSlotKnowsWhatItHoldsThroughRemovals) {
    // Connects 3000 fresh nodes, each of which must be accepted.
    std::vector<NodePtr> nodes;
    for (int i = 0; i < 3000; ++i) {
        nodes.push_back(Make<ProbeNode>());
        ASSERT_TRUE(owner->multi.Connect(nodes.back()));
    }
    std::vector<NodePtr> kept;
    for (size_t i = 0; i < nodes.size(); ++i) {
        // Every third node, and a run in the middle, in a scattered order.
        if (i % 3 == 1 || (i >= 1000 && i < 1200)) continue;
        kept.push_back(nodes[i]);
    }
    // 7919 has no factor in common with 3000, so the 3000 steps visit each index exactly once, in
    // a scattered order: step 1 gives 7919 % 3000 = 1919, and step 2 gives 15838 % 3000 = 838.
    for (size_t step = 0; step < nodes.size(); ++step) {
        const size_t i = (step * 7919) % nodes.size();
        // Removes 1000 nodes with i % 3 == 1, plus the 133 in 1000..1199 not already among them
        // (67 of those 200 have i % 3 == 1). That leaves 1867 held.
        if (i % 3 == 1 || (i >= 1000 && i < 1200)) owner->multi.Disconnect(nodes[i]);
    }
    EXPECT_EQ(owner->multi.GetNodes(), kept);
    LogCapture log;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const bool held = !(i % 3 == 1 || (i >= 1000 && i < 1200));
        // Connect returns true only for a removed node, which goes back in; a held node is
        // refused. Either way, the node ends with exactly one dependent entry for this slot.
        EXPECT_EQ(owner->multi.Connect(nodes[i]), !held) << i;  // a held node is refused
        EXPECT_EQ(Occurrences(*nodes[i], &owner->multi), 1u) << i;
    }
    // Refusing a held node logs nothing.
    EXPECT_TRUE(log.Entries().empty());
    // After the reconnections, all 3000 nodes are held again.
    EXPECT_EQ(owner->multi.GetCount(), nodes.size());
}

// The loop runs twice and reconnects `a` each time. Both disconnect forms clear the slot, and the
// single message carries a null node, the slot's new content.
TEST_F(SlotTest, SingleDisconnectOfTheHeldOrNoNodeEmptiesTheSlot) {
    for (const bool passHeld : {true, false}) {
        SCOPED_TRACE(passHeld ? "the held node" : "an empty reference");
        ASSERT_TRUE(owner->single.Connect(a));
        owner->received.clear();
        owner->single.Disconnect(passHeld ? a : nullptr);
        EXPECT_EQ(owner->single.GetHeldNode(), nullptr);
        EXPECT_EQ(Occurrences(*a, &owner->single), 0u);
        ASSERT_EQ(owner->Count(SlotConnectionChanged), 1);
        EXPECT_EQ(owner->received[0].node, nullptr);
    }
}

// Unlike the multi case, only the "Node was not found." text is checked here, not the prefix.
TEST_F(SlotTest, SingleDisconnectOfAnotherNodeLogsAndChangesNothing) {
    ASSERT_TRUE(owner->single.Connect(a));
    owner->received.clear();
    LogCapture log;
    owner->single.Disconnect(b);
    EXPECT_EQ(owner->single.GetHeldNode(), a);
    EXPECT_EQ(Occurrences(*a, &owner->single), 1u);
    EXPECT_TRUE(owner->received.empty());
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].level, kLogError);
    EXPECT_NE(log.Entries()[0].text.find("Node was not found."), std::string::npos);
}

// DisconnectAll(false) empties the slot and posts nothing. DisconnectAll(true) posts one
// SlotConnectionChanged. Both forms remove the slot from the node's dependents.
TEST_F(SlotTest, DisconnectAllPostsOnlyWhenAsked) {
    owner->multi.Connect(a);
    owner->multi.Connect(b);
    owner->received.clear();
    owner->multi.DisconnectAll(false);
    EXPECT_EQ(owner->multi.GetCount(), 0u);
    EXPECT_TRUE(owner->received.empty());
    EXPECT_TRUE(a->GetDependents().empty());

    owner->single.Connect(a);
    owner->received.clear();
    owner->single.DisconnectAll(true);
    EXPECT_EQ(owner->Count(SlotConnectionChanged), 1);
    EXPECT_TRUE(a->GetDependents().empty());
}

// DetachFromAll removes `floatNode` from each slot holding it: both slots of `owner`, the slot of
// `other` and the value slot `in`. The value slot returns to its default rather than to empty.
TEST_F(SlotTest, DetachFromAllLeavesNoHolder) {
    auto other = Make<ProbeNode>();
    auto value = std::make_shared<graph_test::PassFloat>();
    auto floatNode = graph_test::MakeFloat(1);
    owner->single.Connect(floatNode);
    owner->multi.Connect(floatNode);
    other->multi.Connect(floatNode);
    value->in.Connect(floatNode);
    floatNode->DetachFromAll();
    EXPECT_TRUE(floatNode->GetDependents().empty());
    EXPECT_EQ(owner->single.GetHeldNode(), nullptr);
    EXPECT_EQ(owner->multi.GetCount(), 0u);
    EXPECT_EQ(other->multi.GetCount(), 0u);
    EXPECT_TRUE(value->in.IsDefault());
}

// Dependents stay in connect order. A removal keeps the order of the rest, and a reconnection is
// appended at the end.
TEST_F(SlotTest, HoldersStayInConnectionOrderAsTheyComeAndGo) {
    // Enough holders to outgrow the list's first storage twice; dependents
    // are told of changes in this order.
    std::vector<std::shared_ptr<ProbeNode>> holders;
    std::vector<Slot*> expected;
    for (int i = 0; i < 6; ++i) {
        holders.push_back(Make<ProbeNode>());
        // Odd holders connect through `multi` and even ones through `single`, so both slot kinds
        // are mixed into one list.
        Slot& slot = i % 2 ? holders.back()->multi : holders.back()->single;
        slot.Connect(a);
        expected.push_back(&slot);
        EXPECT_EQ(a->GetDependents(), expected) << i;
    }
    holders[0]->single.Disconnect(a);
    holders[3]->multi.Disconnect(a);
    expected = {&holders[1]->multi, &holders[2]->single, &holders[4]->single, &holders[5]->multi};
    EXPECT_EQ(a->GetDependents(), expected);
    holders[0]->multi.Connect(a);
    expected.push_back(&holders[0]->multi);
    EXPECT_EQ(a->GetDependents(), expected);
    a->DetachFromAll();
    EXPECT_TRUE(a->GetDependents().empty());
}

// SetGhost posts even when the flag does not change. Two calls give two SlotGhostChanged and two
// UpstreamGhostChanged.
TEST_F(SlotTest, SetGhostPostsEveryTime) {
    owner->single.SetGhost(true);
    owner->single.SetGhost(true);
    EXPECT_TRUE(owner->single.IsGhost());
    EXPECT_EQ(owner->Count(SlotGhostChanged), 2);
    EXPECT_EQ(owner->Count(UpstreamGhostChanged), 2);
}

// A stack node has no shared owner. Its Connect still succeeds and registers, but no message
// reaches it.
TEST(NodeNotOwnedTest, PostsToANodeUnderConstructionAreDropped) {
    ProbeNode unowned;  // never owned by a shared reference
    auto a = Make<ProbeNode>();
    EXPECT_TRUE(unowned.single.Connect(a));
    EXPECT_TRUE(unowned.received.empty());
    // Empties the slot, so `a` no longer lists a slot of the stack node when the test ends.
    unowned.single.DisconnectAll(false);
}

// A rename posts NameChanged to the renamed node alone. Its holder `holder` hears nothing.
TEST(NodeNameTest, SetNamePostsNameChangedToTheNodeOnly) {
    auto holder = Make<ProbeNode>();
    auto node = Make<ProbeNode>();
    holder->multi.Connect(node);
    holder->received.clear();
    node->SetName("Camera rig");
    EXPECT_EQ(node->GetName(), "Camera rig");
    EXPECT_EQ(node->Kinds(), std::vector<MessageKind>{NameChanged});
    EXPECT_TRUE(holder->received.empty());
}

// --- Completeness and pull evaluation -------------------------------------

class EvaluateTest : public testing::Test {
protected:
    // `node` is the node evaluated, and `input` is connected to its slots as each test needs.
    std::shared_ptr<ProbeNode> node = Make<ProbeNode>();
    std::shared_ptr<ProbeNode> input = Make<ProbeNode>();
};

// A node that never received a message counts as complete. Evaluate calls Operate once and leaves
// the node clean.
TEST_F(EvaluateTest, NeverNotifiedNodeCountsAsComplete) {
    EXPECT_TRUE(node->IsComplete());
    node->Evaluate();
    EXPECT_EQ(node->operations, 1);
    EXPECT_TRUE(node->IsClean());
}

// While incomplete, Evaluate skips the node's inputs as well as the node itself. Once `single` is
// filled, the node and both inputs operate once.
TEST_F(EvaluateTest, IncompleteNodeNeitherEvaluatesInputsNorOperates) {
    node->multi.Connect(input);  // kind 1: "Single" is empty, so incomplete
    EXPECT_FALSE(node->IsComplete());
    node->Evaluate();
    EXPECT_EQ(node->operations, 0);
    EXPECT_EQ(input->operations, 0);
    EXPECT_FALSE(node->IsClean());

    auto missing = Make<ProbeNode>();
    node->single.Connect(missing);
    EXPECT_TRUE(node->IsComplete());
    node->Evaluate();
    EXPECT_EQ(node->operations, 1);
    EXPECT_EQ(input->operations, 1);
    EXPECT_EQ(missing->operations, 1);
}

// A clean node is not operated again. MarkDirty dirties only the node it is called on, so
// re-evaluation reruns just that node.
TEST_F(EvaluateTest, SecondEvaluationWithoutChangeDoesNotOperate) {
    node->single.Connect(input);
    node->Evaluate();
    node->Evaluate();
    EXPECT_EQ(node->operations, 1);
    EXPECT_EQ(input->operations, 1);

    node->MarkDirty();
    node->Evaluate();
    EXPECT_EQ(node->operations, 2);
    EXPECT_EQ(input->operations, 1);  // still clean
}

// The graph is node.single = input, node.multi = {first, second}, input.single = first,
// first.single = second. `first` is reached through two consumers.
TEST_F(EvaluateTest, InputsOperateBeforeTheirConsumer) {
    std::vector<const Node*> order;
    auto record = [&order](ProbeNode& n) { order.push_back(&n); };
    auto first = Make<ProbeNode>();
    auto second = Make<ProbeNode>();
    for (auto* n : {node.get(), input.get(), first.get(), second.get()}) n->onOperate = record;
    node->single.Connect(input);
    node->multi.Connect(first);
    node->multi.Connect(second);
    input->single.Connect(first);  // shared by two consumers
    first->single.Connect(second);
    // This extra probe has no `onOperate` recorder, so `order` holds exactly the four recorded
    // nodes.
    second->single.Connect(Make<ProbeNode>());
    node->Evaluate();
    // second before first before input; every node once; the root last.
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order.back(), node.get());
    // Gives a node's position in `order`.
    auto at = [&order](const Node* n) { return std::find(order.begin(), order.end(), n) - order.begin(); };
    EXPECT_LT(at(second.get()), at(first.get()));
    EXPECT_LT(at(first.get()), at(input.get()));
}

// `input` adds `late` to node.multi from inside its own Operate. Evaluation still reaches `late`
// in the same pass.
TEST_F(EvaluateTest, MultiEntryAddedWhileEvaluatingIsEvaluatedToo) {
    auto late = Make<ProbeNode>();
    input->onOperate = [&](ProbeNode&) { node->multi.Connect(late); };
    node->multi.Connect(input);
    // Fills `single` so the node is complete and evaluates at all.
    node->single.Connect(Make<ProbeNode>());
    node->Evaluate();
    EXPECT_EQ(late->operations, 1);
    EXPECT_EQ(node->operations, 1);
}

// --- The message queue -------------------------------------------------------

TEST(MessageQueueTest, DuplicatePostWhilePendingIsHandledOnce) {
    // The handler of kind 100 posts kind 101 three times. The two posts with the same slot and
    // node while the first is pending become one message, and the post to `multi` is a separate
    // message, so `target` receives 2.
    auto sender = Make<ProbeNode>();
    auto target = Make<ProbeNode>();
    sender->onMessage = [&](ProbeNode&, const Message& message) {
        if (message.kind != MessageKind{100}) return;
        target->Post(MessageKind{101}, &target->single, sender);
        target->Post(MessageKind{101}, &target->single, sender);
        target->Post(MessageKind{101}, &target->multi, sender);  // another slot: another message
    };
    // Posted from outside any handler, so the whole cascade has been handled when Post returns.
    sender->Post(MessageKind{100}, nullptr, nullptr);
    EXPECT_EQ(target->Count(MessageKind{101}), 2);
    // Once the outer Post returns, the queue has stopped draining and holds nothing.
    EXPECT_FALSE(MessageQueue::Get().IsDraining());
    EXPECT_EQ(MessageQueue::Get().PendingCount(), 0u);

    // Once handled, the same message can be posted again.
    sender->Post(MessageKind{100}, nullptr, nullptr);
    EXPECT_EQ(target->Count(MessageKind{101}), 4);
}

// Posts made inside a handler go to the back of the queue. Kind 101 runs after the handler of 100
// ends, and the 103 posted by 101 waits behind the 102 posted earlier.
TEST(MessageQueueTest, MessagesPostedByHandlersRunAfterTheQueuedOnes) {
    auto node = Make<ProbeNode>();
    std::vector<int> log;
    node->onMessage = [&](ProbeNode& self, const Message& message) {
        log.push_back(static_cast<int>(message.kind));
        if (message.kind == MessageKind{100}) {
            self.Post(MessageKind{101}, nullptr, nullptr);
            self.Post(MessageKind{102}, nullptr, nullptr);
        } else if (message.kind == MessageKind{101}) {
            self.Post(MessageKind{103}, nullptr, nullptr);
            log.push_back(-101);  // the handler of 101 ends here
        }
    };
    node->Post(MessageKind{100}, nullptr, nullptr);
    EXPECT_EQ(log, (std::vector<int>{100, 101, -101, 102, 103}));
}

// `sink` holds `middle` through two slots. Connecting `middle` gives it SlotConnectionChanged and
// then UpstreamConnectionChanged, and sends only the upstream kind on to `sink`.
TEST(MessageQueueTest, ConnectionCascadeTravelsDownstreamOnce) {
    // source -> middle.single -> sink.single and sink.multi (two paths).
    auto source = Make<ProbeNode>();
    auto middle = Make<ProbeNode>();
    auto sink = Make<ProbeNode>();
    sink->single.Connect(middle);
    sink->multi.Connect(middle);
    sink->received.clear();
    middle->single.Connect(source);
    EXPECT_EQ(middle->Kinds(), (std::vector<MessageKind>{SlotConnectionChanged, UpstreamConnectionChanged}));
    // One kind 3 per holding slot.
    EXPECT_EQ(sink->Count(UpstreamConnectionChanged), 2);
    EXPECT_EQ(sink->Count(SlotConnectionChanged), 0);
}

// A handler that drops another dependent of the node that is notifying:
// the dropped node still gets its message, and nothing reads a freed slot.
TEST(MessageQueueTest, HandlerMayDestroyAnotherDependentDuringNotification) {
    // `value` is held by keeper.single and then by dropped.single, so keeper's ValueChanged comes
    // first. `dropped` is kept alive only by keeper.multi.
    auto value = graph_test::MakeFloat(1);
    auto keeper = Make<ProbeNode>();
    auto dropped = Make<ProbeNode>();
    keeper->single.Connect(value);
    dropped->single.Connect(value);
    keeper->multi.Connect(dropped);
    // Watches whether `dropped` has been destroyed.
    std::weak_ptr<ProbeNode> watch = dropped;
    int droppedHeard = 0;
    dropped->onMessage = [&droppedHeard](ProbeNode&, const Message& message) {
        // A bool adds 0 or 1, so this counts ValueChanged messages.
        droppedHeard += message.kind == ValueChanged;
    };
    // Drops the test's reference, so keeper.multi is the last owner of `dropped`.
    dropped.reset();
    keeper->onMessage = [](ProbeNode& self, const Message& message) {
        // Emptying the multi slot destroys `dropped` while value's notification is still in
        // progress.
        if (message.kind == ValueChanged) self.multi.DisconnectAll(false);
    };
    // SetValue from outside any handler starts the notification and runs it to completion.
    value->SetValue(2);
    EXPECT_EQ(keeper->Count(ValueChanged), 1);
    EXPECT_EQ(droppedHeard, 1);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(value->GetDependents(), std::vector<Slot*>{&keeper->single});
}

// A notification made from inside a handler, while the queue holds other
// messages: one message per dependent, behind the pending ones, in the order
// the slots took the node, each delivered even when an earlier handler of
// the same notification has disconnected its slot.
TEST(MessageQueueTest, NotificationFromAHandlerQueuesBehindThePendingMessages) {
    // Three probes connect `value` in order 0, 1, 2. Each logs its own index on ValueChanged.
    auto trigger = Make<ProbeNode>();
    auto value = graph_test::MakeFloat(1);
    std::vector<std::shared_ptr<ProbeNode>> probes;
    std::vector<int> log;
    for (int i = 0; i < 3; ++i) {
        probes.push_back(Make<ProbeNode>());
        probes.back()->single.Connect(value);
        // `i` is captured by value, so each probe logs its own index.
        probes.back()->onMessage = [&log, i](ProbeNode&, const Message& message) {
            if (message.kind == ValueChanged) log.push_back(i);
        };
    }
    // Replaces probe 0's handler. It still logs 0, and it also disconnects probe 2 from `value`.
    probes[0]->onMessage = [&](ProbeNode&, const Message& message) {
        if (message.kind != ValueChanged) return;
        log.push_back(0);
        probes[2]->single.DisconnectAll(false);
    };
    // The trigger logs every kind it handles as a number, including the 101 it posts itself.
    trigger->onMessage = [&](ProbeNode& self, const Message& message) {
        log.push_back(static_cast<int>(message.kind));
        if (message.kind != MessageKind{100}) return;
        self.Post(MessageKind{101}, nullptr, nullptr);
        value->SetValue(2);
        log.push_back(-100);  // nothing was handled inside the handler
    };
    trigger->Post(MessageKind{100}, nullptr, nullptr);
    EXPECT_EQ(log, (std::vector<int>{100, -100, 101, 0, 1, 2}));
    // Probe 2's disconnection holds even though its message was still delivered.
    EXPECT_EQ(value->GetDependents(), (std::vector<Slot*>{&probes[0]->single, &probes[1]->single}));
    EXPECT_EQ(MessageQueue::Get().PendingCount(), 0u);
}

// --- Upstream collection ------------------------------------------------------

TEST(CollectUpstreamTest, SharedNodeListedOnceBeforeItsConsumersRootLast) {
    // `shared` sits below both `left` and `right` but is listed once, before both. `left` comes
    // before `right` in multi order, and `root` comes last.
    auto root = Make<ProbeNode>();
    auto left = Make<ProbeNode>();
    auto right = Make<ProbeNode>();
    auto shared = Make<ProbeNode>();
    root->multi.Connect(left);
    root->multi.Connect(right);
    left->single.Connect(shared);
    right->single.Connect(shared);
    std::vector<NodePtr> list;
    root->CollectUpstream(list, true);
    EXPECT_EQ(list, (std::vector<NodePtr>{shared, left, right, root}));
}

TEST(CollectUpstreamTest, ValueSlotAtItsDefaultIsNotEntered) {
    // Unconnected, `in` contributes nothing and the list holds only the node.
    auto node = Make<graph_test::PassFloat>();
    std::vector<NodePtr> list;
    node->CollectUpstream(list, true);
    EXPECT_EQ(list, std::vector<NodePtr>{node});

    auto constant = graph_test::MakeFloat(3);
    node->in.Connect(constant);
    list.clear();
    // With `false`, input slots are followed, and `in` (an input) now leads to the constant.
    node->CollectUpstream(list, false);
    EXPECT_EQ(list, (std::vector<NodePtr>{constant, node}));
}

TEST(CollectUpstreamTest, FollowsListedOrInputSlotsAsAsked) {
    // A slot that is listed but not an input.
    struct ListedOnly : ProbeNode {
        ListedOnly() : extra(this, InternSlotName("Extra"), {.named = true, .listed = true}) {}
        Slot extra;
    };
    auto root = std::make_shared<ListedOnly>();
    auto extra = Make<ProbeNode>();
    root->extra.Connect(extra);
    std::vector<NodePtr> listed;
    root->CollectUpstream(listed, true);
    EXPECT_EQ(listed, (std::vector<NodePtr>{extra, root}));
    std::vector<NodePtr> inputs;
    root->CollectUpstream(inputs, false);
    EXPECT_EQ(inputs, std::vector<NodePtr>{root});
}

// --- Slot registration ----------------------------------------------------------

TEST(SlotRegistrationTest, ManySlotsKeepTheirListsAndOrderThroughGrowthAndReregistration) {
    // More slots than a node usually has, so the lists outgrow their first
    // storage; every third slot is an input, every second listed, and all
    // but every fifth named.
    auto node = Make<ProbeNode>();
    // The expected lists start with ProbeNode's own two slots, which are both inputs and listed.
    // The 40 new slots are appended in creation order.
    std::vector<std::unique_ptr<Slot>> slots;
    std::vector<Slot*> inputs(node->GetInputs().begin(), node->GetInputs().end());
    std::vector<Slot*> listed(node->GetListed().begin(), node->GetListed().end());
    for (int i = 0; i < 40; ++i) {
        // Of the 40 slots, 14 are inputs, 20 are listed and 32 are named. For example, slot 15 is
        // an input, unnamed and unlisted.
        const SlotOptions options{.input = i % 3 == 0, .named = i % 5 != 0, .listed = i % 2 == 0};
        slots.push_back(std::make_unique<Slot>(node.get(), InternSlotName("Many " + std::to_string(i)), options));
        if (options.input) inputs.push_back(slots.back().get());
        if (options.listed) listed.push_back(slots.back().get());
    }
    EXPECT_EQ(node->GetInputs(), inputs);
    EXPECT_EQ(node->GetListed(), listed);
    for (int i = 0; i < 40; ++i) {
        Slot* found = node->FindSlot(std::string_view("Many " + std::to_string(i)));
        // An unnamed slot, such as one with i % 5 == 0, is not found by name.
        EXPECT_EQ(found, i % 5 != 0 ? slots[i].get() : nullptr) << i;
    }
    // A second slot under a taken name replaces the first in its place.
    const size_t namedBefore = node->GetNamedSlots().size();
    Slot replacement(node.get(), InternSlotName("Many 7"), {.named = true});
    EXPECT_EQ(node->FindSlot(std::string_view("Many 7")), &replacement);
    // The named count is unchanged, so no second entry was added for "Many 7".
    EXPECT_EQ(node->GetNamedSlots().size(), namedBefore);

    // Registered again from scratch: only the new registrations count.
    node->ClearSlotRegistrations();
    EXPECT_TRUE(node->GetInputs().empty());
    EXPECT_TRUE(node->GetListed().empty());
    EXPECT_EQ(node->FindSlot(std::string_view("Many 1")), nullptr);
    // After clearing, order follows registration calls, so slot 4 precedes slot 2. Slot 2 is
    // registered without `named`, so it cannot be found by name.
    node->RegisterSlot(slots[4].get(), {.input = true, .named = true});
    node->RegisterSlot(slots[2].get(), {.input = true, .listed = true});
    EXPECT_EQ(node->GetInputs(), (std::vector<Slot*>{slots[4].get(), slots[2].get()}));
    EXPECT_EQ(node->GetListed(), std::vector<Slot*>{slots[2].get()});
    EXPECT_EQ(node->FindSlot(std::string_view("Many 4")), slots[4].get());
}

// --- Deep and cyclic graphs ------------------------------------------------------

TEST(DeepGraphTest, LongChainEvaluatesCollectsAndIsDestroyed) {
    // A chain of 200000 PassFloat nodes, each holding the previous one in `in`, with the constant
    // 4 at the bottom.
    constexpr int kDepth = 200000;
    auto first = Make<graph_test::PassFloat>();
    first->in.Connect(graph_test::MakeFloat(4));
    std::weak_ptr<Node> watchFirst = first;
    NodePtr last = first;
    for (int i = 1; i < kDepth; ++i) {
        auto next = Make<graph_test::PassFloat>();
        next->in.Connect(last);
        last = std::move(next);
    }
    // From here, only the next node's slot keeps `first` alive.
    first.reset();
    // Reading the last node pulls the value through the whole chain. Each step multiplies by 1, so
    // 4 arrives unchanged.
    EXPECT_EQ(graph_test::ValueOfNode(last), 4.0f);

    std::vector<NodePtr> list;
    last->CollectUpstream(list, true);
    // That is 200000 chain nodes plus the constant, 200001 entries in all.
    EXPECT_EQ(list.size(), static_cast<size_t>(kDepth + 1));  // and the constant
    EXPECT_EQ(list.back(), last);
    // Drops the list's references. Otherwise they would keep the chain alive and `watchFirst`
    // could not expire.
    list.clear();

    last.reset();
    // Releasing the last reference freed the whole chain down to `first`.
    EXPECT_TRUE(watchFirst.expired());
}

// A loop made through the API: A's input holds B and B's input holds A.
class CycleTest : public testing::Test {
protected:
    // The names appear in the cycle report checked below. After SetUp, `a` and `b` each hold the
    // other in `single`.
    void SetUp() override {
        a->SetName("A");
        b->SetName("B");
        ASSERT_TRUE(a->single.Connect(b));
        ASSERT_TRUE(b->single.Connect(a));  // the connection news must not circle for ever
    }
    void TearDown() override { a->single.DisconnectAll(false); }  // break the loop so both can go

    std::shared_ptr<ProbeNode> a = Make<ProbeNode>();
    std::shared_ptr<ProbeNode> b = Make<ProbeNode>();
};

// After SetUp, each node has heard the connection of its own slot and then the other's once. A
// ghost change on a.single reaches `b` once and comes back to `a` once.
TEST_F(CycleTest, ConnectionNewsStopsAfterOneRound) {
    // Each hears its own connection, then the other's once.
    EXPECT_EQ(a->Count(UpstreamConnectionChanged), 2);
    EXPECT_EQ(b->Count(UpstreamConnectionChanged), 2);
    a->received.clear();
    b->received.clear();
    a->single.SetGhost(true);
    EXPECT_EQ(a->Count(UpstreamGhostChanged), 2);  // its own, then back from B
    EXPECT_EQ(b->Count(UpstreamGhostChanged), 1);
}

// Evaluating into the loop logs one error starting with "[Node::Evaluate():". The first report
// mentions "A" and the later one "B", and both nodes still operate once per evaluation.
TEST_F(CycleTest, EvaluationReportsTheCycleOncePerEvaluation) {
    LogCapture log;
    a->Evaluate();
    EXPECT_EQ(log.Count("[Node::Evaluate():", kLogError), 1);
    EXPECT_EQ(log.Count("\"A\""), 1);
    EXPECT_TRUE(a->IsClean());
    EXPECT_EQ(a->operations, 1);
    EXPECT_EQ(b->operations, 1);

    // `a` is already clean, so nothing is evaluated and no new report is logged.
    a->Evaluate();  // clean: nothing to report
    EXPECT_EQ(log.Count("[Node::Evaluate():", kLogError), 1);

    // Both nodes are dirtied so that evaluating `b` reaches the loop again.
    a->MarkDirty();
    b->MarkDirty();
    b->Evaluate();
    EXPECT_EQ(log.Count("[Node::Evaluate():", kLogError), 2);
    EXPECT_EQ(log.Count("\"B\""), 1);
    EXPECT_EQ(a->operations, 2);
    EXPECT_EQ(b->operations, 2);
}

}  // namespace

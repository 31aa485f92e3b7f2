/*
 * Tests of the stub node. It is registered under "Stub" and starts with only its source slot. Once
 * a text is analysed, each float, vector or texture parameter becomes a named input slot that
 * accepts only nodes giving that type. A later text keeps the slots whose parameter keeps its
 * type, drops or replaces the rest and registers them in the new order, while a text without a
 * name leaves everything as it was. Change messages are observed through a Listener node connected
 * to a stub.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/Texture.h"
#include "graph/MessageQueue.h"
#include "graph/NodeRegistry.h"
#include "graph/Slot.h"
#include "graph/ValueNode.h"
#include "tests/shaders/StubTestSupport.h"

namespace {

// The "\r\n" line ends must be accepted by the analyser; the two parameters give two slots, amount
// before tint.
const char* const kTwoParams =
    ":name \"mix\"\r\n"
    ":param float amount\r\n"
    ":param vec4 tint\r\n"
    "SHADER { return tint * amount; }\r\n";

// Records the kinds of the messages that reach it through its one slot.
class Listener : public Node {
public:
    // Messages are recorded only when they name this slot, so traffic for any other slot of the
    // listener is ignored.
    Listener() : input(this, InternSlotName("input"), {.named = true, .listed = true}) {}
    void HandleMessage(const Message& message) override {
        if (message.slot == &input) kinds.push_back(message.kind);
    }
    Slot input;
    std::vector<MessageKind> kinds;
};

}  // namespace

TEST(StubNode, IsRegisteredAsStubAndStartsWithOnlyItsSource) {
    const NodeClass* record = NodeRegistry::Get().FindByName("Stub");
    ASSERT_NE(record, nullptr);
    // A node made from the registry has no text yet, so it has no metadata and no parameter slots;
    // only Source can be found.
    NodePtr node = record->Create();
    auto* stub = dynamic_cast<StubNode*>(node.get());
    ASSERT_NE(stub, nullptr);
    EXPECT_EQ(stub->GetMetadata(), nullptr);
    EXPECT_EQ(node->FindSlot("Source"), &stub->source);
    EXPECT_TRUE(node->GetInputs().empty());
    EXPECT_EQ(stub->GetText(), "");
}

TEST(StubNode, ParametersBecomeNamedInputSlots) {
    auto stub = MakeStub(kTwoParams);
    ASSERT_NE(stub->GetMetadata(), nullptr);
    Slot* amount = stub->FindSlot("amount");
    Slot* tint = stub->FindSlot("tint");
    ASSERT_NE(amount, nullptr);
    ASSERT_NE(tint, nullptr);
    // Exactly the parameter slots are registered, in parameter order; the
    // source is no longer addressable.
    EXPECT_EQ(stub->GetInputs(), (std::vector<Slot*>{amount, tint}));
    EXPECT_EQ(stub->FindSlot("Source"), nullptr);
    EXPECT_EQ(stub->GetParameterSlot(stub->GetMetadata()->params[1]), tint);

    // An unconnected parameter slot holds a default value node, and for a float that value reads
    // 0.
    EXPECT_TRUE(amount->IsDefault());
    EXPECT_EQ(*static_cast<const float*>(amount->GetNode()->GetValue()), 0.f);
    EXPECT_TRUE(tint->IsDefault());

    // A failed Connect leaves the slot at its default. A stub whose :returns is float is accepted
    // like a float value, so stubs plug in by return type.
    EXPECT_FALSE(amount->Connect(MakeValue<kVec2>()));
    EXPECT_TRUE(amount->IsDefault());
    EXPECT_TRUE(amount->Connect(MakeValue<kFloat>()));
    EXPECT_TRUE(amount->Connect(MakeStub(":name \"other\"\r\n:returns float\r\n")));
    EXPECT_FALSE(tint->Connect(MakeValue<kVec3>()));
    EXPECT_TRUE(tint->Connect(MakeValue<kVec4>()));
}

TEST(StubNode, SlotsOnlyForFloatVectorAndTextureParameters) {
    auto stub = MakeStub(
        ":name \"types\"\n:param mat4 m\n:param sampler2D tex\n:param void v\n:param vec2 offset\n");
    const StubMetadata* metadata = stub->GetMetadata();
    ASSERT_NE(metadata, nullptr);
    // All four parameters are analysed, but mat4 and void get no slot, so only tex and offset are
    // registered inputs.
    ASSERT_EQ(metadata->params.size(), 4u);
    EXPECT_EQ(stub->GetParameterSlot(metadata->params[0]), nullptr);
    EXPECT_EQ(stub->GetParameterSlot(metadata->params[2]), nullptr);
    EXPECT_EQ(stub->FindSlot("m"), nullptr);
    EXPECT_EQ(stub->FindSlot("v"), nullptr);
    Slot* tex = stub->FindSlot("tex");
    ASSERT_NE(tex, nullptr);
    // A texture slot takes only a texture value, not a stub returning vec4.
    EXPECT_FALSE(tex->Connect(MakeStub(":name \"s\"\n:returns vec4\n")));
    EXPECT_TRUE(tex->Connect(MakeValue<kTexture>()));
    EXPECT_NE(stub->FindSlot("offset"), nullptr);
    EXPECT_EQ(stub->GetInputs().size(), 2u);

    // A default-constructed StubParam belongs to no stub, so the lookup throws std::out_of_range
    // instead of returning null.
    StubParam stranger;
    EXPECT_THROW(stub->GetParameterSlot(stranger), std::out_of_range);
}

TEST(StubNode, TextChangesKeepSlotsWhoseParameterKeepsItsType) {
    auto stub = MakeStub(kTwoParams);
    Slot* amount = stub->FindSlot("amount");
    auto amountValue = MakeValue<kFloat>();
    auto tintValue = MakeValue<kVec4>();
    ASSERT_TRUE(amount->Connect(amountValue));
    ASSERT_TRUE(stub->FindSlot("tint")->Connect(tintValue));

    // amount keeps its float type, so it keeps the same slot and held node. tint changes from vec4
    // to vec3, so it gets a new default slot, and extra is added.
    stub->SetText(
        ":name \"mix\"\r\n"
        ":param vec3 tint\r\n"
        ":param float amount\r\n"
        ":param float extra\r\n");
    EXPECT_EQ(stub->FindSlot("amount"), amount);
    EXPECT_EQ(amount->GetHeldNode(), amountValue);
    Slot* tint = stub->FindSlot("tint");
    ASSERT_NE(tint, nullptr);
    EXPECT_TRUE(tint->IsDefault());
    EXPECT_TRUE(tint->Connect(MakeValue<kVec3>()));
    // The old vec4 slot is gone and let go of its node.
    EXPECT_TRUE(tintValue->GetDependents().empty());
    // Registration follows the new parameter order.
    EXPECT_EQ(stub->GetInputs(), (std::vector<Slot*>{tint, amount, stub->FindSlot("extra")}));

    // Removing parameters destroys their slots, and each slot releases the node it held.
    stub->SetText(":name \"mix\"\r\n:param vec3 tint\r\n");
    EXPECT_EQ(stub->FindSlot("amount"), nullptr);
    EXPECT_EQ(stub->FindSlot("extra"), nullptr);
    EXPECT_TRUE(amountValue->GetDependents().empty());
    EXPECT_EQ(stub->GetInputs().size(), 1u);
}

TEST(StubNode, TextWithoutNameKeepsTheOldState) {
    auto stub = MakeStub(kTwoParams);
    const StubMetadata* before = stub->GetMetadata();
    Slot* amount = stub->FindSlot("amount");
    LogCapture log;
    // Without :name the analysis fails with exactly one error, and the metadata pointer and slots
    // stay the same.
    stub->SetText(":param float other\r\n");
    EXPECT_EQ(CountExact(log, kLogError, "StubAnalyzer::FromText", "Shader stub has no name."), 1) << log.All();
    EXPECT_EQ(stub->GetMetadata(), before);
    EXPECT_EQ(stub->FindSlot("amount"), amount);
    EXPECT_EQ(stub->FindSlot("other"), nullptr);
}

TEST(StubNode, RenamingRenamesTheSourceText) {
    auto stub = MakeStub(kTwoParams);
    // The name is passed on to the text node held by the source slot.
    stub->SetName("my stub");
    EXPECT_EQ(stub->source.GetHeldNode()->GetName(), "my stub");
}

TEST(StubNode, CloneCopiesTheTextAndTakesTheStubName) {
    auto original = MakeStub(kTwoParams);
    original->SetName("node name");
    ASSERT_TRUE(original->FindSlot("amount")->Connect(MakeValue<kFloat>()));

    // The clone takes the stub name "mix" from its text, not the node name. It gets its own
    // metadata and slots, and the amount connection is not copied.
    NodePtr node = NodeRegistry::Get().FindByType(*original)->Create();
    node->CopyFrom(*original);
    auto* clone = dynamic_cast<StubNode*>(node.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetText(), kTwoParams);
    EXPECT_EQ(clone->GetName(), "mix");
    ASSERT_NE(clone->GetMetadata(), nullptr);
    EXPECT_NE(clone->GetMetadata(), original->GetMetadata());
    Slot* amount = clone->FindSlot("amount");
    ASSERT_NE(amount, nullptr);
    EXPECT_NE(amount, original->FindSlot("amount"));
    EXPECT_TRUE(amount->IsDefault());
    EXPECT_TRUE(clone->IsClean());
}

// Consumers hear ValueChanged when a stub's text or a stub feeding it
// changes, and OutputChanged when a value feeding a parameter changes.
TEST(StubNode, DependentsHearOfChanges) {
    auto stub = MakeStub(kTwoParams);
    auto listener = std::make_shared<Listener>();
    ASSERT_TRUE(listener->input.Connect(stub));
    auto value = MakeValue<kFloat>();
    auto upstream = MakeStub(":name \"up\"\r\n:returns vec4\r\n");
    ASSERT_TRUE(stub->FindSlot("amount")->Connect(value));
    ASSERT_TRUE(stub->FindSlot("tint")->Connect(upstream));

    listener->kinds.clear();
    // Changing a value feeding a parameter reaches the listener as exactly one OutputChanged.
    value->SetValue(2.f);
    EXPECT_EQ(listener->kinds, std::vector<MessageKind>{OutputChanged});

    listener->kinds.clear();
    // A text change in a stub that feeds a parameter arrives as ValueChanged, the same as a change
    // to the stub's own text.
    upstream->SetText(":name \"up\"\r\n:returns vec4\r\n// changed\r\n");
    EXPECT_EQ(listener->kinds, std::vector<MessageKind>{ValueChanged});

    listener->kinds.clear();
    stub->SetText(std::string(kTwoParams) + "// changed\r\n");
    EXPECT_EQ(listener->kinds, std::vector<MessageKind>{ValueChanged});
}

// A value change queued for a parameter slot that a text change removes
// before the message is handled must not reach the destroyed slot.
TEST(StubNode, QueuedMessageForARemovedSlotIsIgnored) {
    // While handling ValueChanged, Trigger changes the stub's text and then posts a message
    // addressed to the amount slot, which that text change removes.
    class Trigger : public Node {
    public:
        std::shared_ptr<StubNode> stub;
        Slot* slot = nullptr;
        void HandleMessage(const Message& message) override {
            if (message.kind != ValueChanged) return;
            stub->SetText(":name \"mix\"\r\n");  // queued: removes every parameter
            stub->Post(ValueChanged, slot, nullptr);
        }
    };
    auto stub = MakeStub(kTwoParams);
    auto trigger = std::make_shared<Trigger>();
    trigger->stub = stub;
    trigger->slot = stub->FindSlot("amount");
    ASSERT_NE(trigger->slot, nullptr);
    // After Post returns, amount is gone and the queue is empty, so the message for the destroyed
    // slot was dropped.
    trigger->Post(ValueChanged, nullptr, nullptr);
    EXPECT_EQ(stub->FindSlot("amount"), nullptr);
    EXPECT_EQ(MessageQueue::Get().PendingCount(), 0u);
}

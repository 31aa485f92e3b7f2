// Materials: the pass of each render stage, the Solid Material's own solid
// pass, its use of the built-in shadow pass and the fragment stub's
// parameters that it lists as its slots, and the message a pass exchange
// sends downstream.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "graph/NodeRegistry.h"
#include "graph/ValueNode.h"
#include "shaders/GlobalUniforms.h"
#include "nodes/scene/Material.h"
#include "shaders/Pass.h"
#include "shaders/StubNode.h"
#include "tests/shaders/StubTestSupport.h"
#include "tests/support/EngineStubs.h"

namespace {

// What a drawable does with its material: a slot that takes materials and
// records the messages that reach it.
class MaterialUser : public Node {
public:
    // The slot flags make it a named, listed input, like a drawable's material slot.
    MaterialUser() : material(this, InternSlotName("Material"), {.input = true, .named = true, .listed = true}) {}
    // Records every message kind, including those the connection itself sends, so tests clear the
    // list before the step they count.
    void HandleMessage(const Message& message) override { kinds.push_back(message.kind); }
    int Count(MessageKind kind) const { return static_cast<int>(std::count(kinds.begin(), kinds.end(), kind)); }
    TypedSlot<Material> material;
    std::vector<MessageKind> kinds;
};

class MaterialTest : public EngineStubsTest {
protected:
    void SetUp() override {
        EngineStubsTest::SetUp();
        // The built-in passes must exist before any SolidMaterial is made, since its material
        // hands out the built-in shadow pass.
        BuiltinPassesUp();
    }
};

TEST_F(MaterialTest, GetPassGivesTheSlotOfEachStageAndNothingElse) {
    auto material = std::make_shared<Material>();
    auto shadow = std::make_shared<Pass>();
    auto solid = std::make_shared<Pass>();
    auto post = std::make_shared<Pass>();
    ASSERT_TRUE(material->FindSlot("Shadow Pass")->Connect(shadow));
    ASSERT_TRUE(material->FindSlot("Solid Pass")->Connect(solid));
    ASSERT_TRUE(material->FindSlot("Z Postpass")->Connect(post));
    // Stages outside the three known ones, such as -1 and 3, give null.
    const std::pair<int, std::shared_ptr<Pass>> rows[] = {
        {kStageShadow, shadow}, {kStageSolid, solid}, {kStageZPostpass, post}, {-1, nullptr}, {3, nullptr}};
    for (const auto& [stage, expected] : rows) EXPECT_EQ(material->GetPass(stage), expected) << stage;
    // A material slot takes passes only.
    EXPECT_FALSE(material->FindSlot("Solid Pass")->Connect(std::make_shared<Material>()));
}

TEST_F(MaterialTest, ExchangingAPassTellsTheMaterialsUsers) {
    auto material = std::make_shared<Material>();
    auto user = std::make_shared<MaterialUser>();
    ASSERT_TRUE(user->material.Connect(material));
    // Drops the connection's own messages so that only the exchange is counted.
    user->kinds.clear();
    material->solidPass.Connect(std::make_shared<Pass>());
    // The count is checked as a lower bound, not as exactly one.
    EXPECT_GE(user->Count(OutputChanged), 1);
    user->kinds.clear();
    // The second exchange replaces a pass that is already connected, and that must notify the
    // users as well.
    material->solidPass.Connect(std::make_shared<Pass>());
    EXPECT_GE(user->Count(OutputChanged), 1);
}

TEST_F(MaterialTest, ClassesAreRegisteredByTheirDisplayNames) {
    for (const char* name : {"Pass", "Material", "Solid Material"}) {
        const NodeClass* record = NodeRegistry::Get().FindByName(name);
        ASSERT_NE(record, nullptr) << name;
        EXPECT_NE(record->Create(), nullptr) << name;
    }
    // The "Solid Material" record creates a SolidMaterial, not a plain Material.
    EXPECT_NE(std::dynamic_pointer_cast<SolidMaterial>(NodeRegistry::Get().FindByName("Solid Material")->Create()),
              nullptr);
}

TEST_F(MaterialTest, SolidMaterialHandsOutItsPassesThroughTheInternalMaterial) {
    LogCapture log;
    auto solid = std::make_shared<SolidMaterial>();
    // Building a SolidMaterial while the library stubs are present logs no error; on failure the
    // captured log is printed.
    EXPECT_EQ(log.CountLevel(kLogError), 0) << log.All();
    auto user = std::make_shared<MaterialUser>();
    ASSERT_TRUE(user->material.Connect(solid));
    // The slot is connected to the SolidMaterial, but it yields the internal Material that
    // GetMaterial returns.
    auto material = std::dynamic_pointer_cast<Material>(user->material.GetNode());
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material, solid->GetMaterial());
    EXPECT_EQ(material->GetPass(kStageShadow), TheBuiltinPasses->shadowPass);
    EXPECT_EQ(material->GetPass(kStageSolid), solid->GetSolidPass());
    // The shadow pass is the built-in one, the solid pass is the material's own, and there is no Z
    // post-pass.
    EXPECT_EQ(material->GetPass(kStageZPostpass), nullptr);

    // The solid pass: depth test on, no blending, front faces culled; it compiles on first bind.
    std::shared_ptr<Pass> pass = solid->GetSolidPass();
    GlobalValues values{};
    // Binding compiles the program the first time and sets the pass's depth, blend and cull state,
    // which is read back directly from GL below.
    pass->Bind(values);
    ASSERT_TRUE(pass->HasProgram()) << log.All();
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint face = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &face);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(face, GL_FRONT);
}

TEST_F(MaterialTest, SolidMaterialListsTheFragmentStubParametersAsItsSlots) {
    auto solid = std::make_shared<SolidMaterial>();
    std::vector<std::string> names;
    // Named slots come out in the fragment stub's parameter order, which the comparison with the
    // stub metadata checks.
    for (const auto& [name, slot] : solid->GetNamedSlots()) names.push_back(*name);
    std::vector<std::string> params;
    for (const StubParam& param : TheStubLibrary->Find("material/solid/solidPass-fragment")->GetMetadata()->params)
        params.push_back(*param.name);
    EXPECT_EQ(names, params);
    EXPECT_EQ(names, (std::vector<std::string>{"colour", "colourMap", "emissive", "specular", "glossiness", "rim"}));

    // A value connected through the material lands in the internal fragment
    // stub and is uploaded with the solid pass's uniforms.
    auto colour = std::make_shared<StaticValueNode<kVec4>>();
    colour->SetValue(Vec4{0.125f, 0.25f, 0.5f, 1.0f});
    Slot* slot = solid->FindSlot("colour");
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(slot->Connect(colour));
    // The slot found on the material belongs to the internal fragment stub, so the connection is
    // made there.
    EXPECT_EQ(slot->GetOwner(), solid->GetFragmentStub().get());

    std::shared_ptr<Pass> pass = solid->GetSolidPass();
    GlobalValues values{};
    pass->Bind(values);
    ASSERT_TRUE(pass->HasProgram());
    std::string member;
    // Finds the uniform member that the pass's source assigned to the colour node, then that
    // member's byte offset in the compiled program's uniform buffer.
    for (const UniformEntry& entry : pass->GetSource()->uniforms)
        if (entry.node == colour) member = entry.name;
    ASSERT_FALSE(member.empty());
    const ShaderProgram& program = *pass->GetProgram();
    int offset = -1;
    for (const ShaderProgram::Uniform& uniform : program.uniforms)
        if (uniform.name == member) offset = uniform.offset;
    ASSERT_GE(offset, 0);
    float uploaded[4] = {};
    glBindBuffer(GL_UNIFORM_BUFFER, program.uniformBuffer);
    // Reads the uploaded value straight from the GL uniform buffer; only the first three
    // components are compared.
    glGetBufferSubData(GL_UNIFORM_BUFFER, offset, sizeof uploaded, uploaded);
    EXPECT_EQ(uploaded[0], 0.125f);
    EXPECT_EQ(uploaded[1], 0.25f);
    EXPECT_EQ(uploaded[2], 0.5f);

    // A new library text with another parameter set re-registers the slots.
    const std::string original = TheStubLibrary->Find("material/solid/solidPass-fragment")->GetText();
    std::string edited = original;
    // Removes the rim parameter line, whose 17 characters include the newline.
    edited.replace(edited.find(":param float rim\n"), 17, "");
    // Registering new text under the same stub name updates the material's slots at once: rim goes
    // and colour stays.
    TheStubLibrary->Register("material/solid/solidPass-fragment", edited);
    EXPECT_EQ(solid->FindSlot("rim"), nullptr);
    EXPECT_NE(solid->FindSlot("colour"), nullptr);
    // The original text goes back so that later tests see the full parameter set; rim returns with
    // it.
    TheStubLibrary->Register("material/solid/solidPass-fragment", original);
    EXPECT_NE(solid->FindSlot("rim"), nullptr);
}

TEST_F(MaterialTest, SolidMaterialWithoutItsLibraryStubsIsReportedAndHasNoSolidProgram) {
    // An empty stub library for this test's scope, so neither solid-pass stub can be found.
    ScopedStubLibrary empty;
    LogCapture log;
    auto first = std::make_shared<SolidMaterial>();
    auto second = std::make_shared<SolidMaterial>();
    // Two materials are built, but each missing stub is reported once, not again for the second
    // material.
    EXPECT_EQ(log.Count("material/solid/solidPass-vertex' is not in the stub library", kLogError), 1) << log.All();
    EXPECT_EQ(log.Count("material/solid/solidPass-fragment' is not in the stub library", kLogError), 1);
    GlobalValues values{};
    // Binding produces no program without the stubs, yet the built-in shadow pass is still handed
    // out.
    first->GetSolidPass()->Bind(values);
    EXPECT_FALSE(first->GetSolidPass()->HasProgram());
    EXPECT_EQ(first->GetMaterial()->GetPass(kStageShadow), TheBuiltinPasses->shadowPass);
}

}  // namespace

#include "nodes/scene/Material.h"

#include <stdexcept>
#include <string>

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/Logger.h"
#include "frame/BuiltinPasses.h"
#include "graph/NodeRegistry.h"
#include "shaders/Pass.h"
#include "shaders/StubLibrary.h"
#include "shaders/StubNode.h"

namespace {

const SlotName kSolidPassName = InternSlotName("Solid Pass");
const SlotName kShadowPassName = InternSlotName("Shadow Pass");
const SlotName kZPostpassName = InternSlotName("Z Postpass");

constexpr const char* kSolidVertexStub = "material/solid/solidPass-vertex";
constexpr const char* kSolidFragmentStub = "material/solid/solidPass-fragment";

// The text node of a library stub, or null (logged once per name) when the
// library lacks it.
NodePtr LibraryStubText(const std::string& name) {
    if (TheStubLibrary == nullptr) {
        REPORT_ERROR("SolidMaterial::SolidMaterial", DiagnosticCodes::kInternal,
                     "No stub library: a Solid Material has no solid pass.");
        return nullptr;
    }
    try {
        return TheStubLibrary->Find(name)->source.GetHeldNode();
    } catch (const std::out_of_range&) {
        TheStubLibrary->ReportMissingStub(
            name, Severity::kError, LOG_TAG("SolidMaterial::SolidMaterial"),
            "Shader stub '" + name + "' is not in the stub library: Solid Materials have no solid pass.");
        return nullptr;
    }
}

}  // namespace

// ---------------------------------------------------------------- Material

Material::Material()
    : solidPass(this, kSolidPassName, {.input = true, .named = true, .listed = true}),
      shadowPass(this, kShadowPassName, {.input = true, .named = true, .listed = true}),
      zPostpass(this, kZPostpassName, {.input = true, .named = true, .listed = true}) {}

Material::~Material() = default;

void Material::HandleMessage(const Message& message) {
    // A pass was exchanged: whoever draws with this material must hear it.
    if (message.kind == SlotConnectionChanged) Post(OutputChanged, message.slot, nullptr);
}

std::shared_ptr<Pass> Material::GetPass(int stage) const {
    const Slot* slot = nullptr;
    switch (stage) {
        case kStageShadow:
            slot = &shadowPass;
            break;
        case kStageSolid:
            slot = &solidPass;
            break;
        case kStageZPostpass:
            slot = &zPostpass;
            break;
        default:
            return nullptr;
    }
    return std::dynamic_pointer_cast<Pass>(slot->GetNode());
}

// ---------------------------------------------------------------- SolidMaterial

SolidMaterial::SolidMaterial()
    : material(std::make_shared<Material>()),
      solidPass(std::make_shared<Pass>()),
      vertexStub(std::make_shared<StubNode>()),
      fragmentStub(std::make_shared<StubNode>()),
      materialSlot(std::make_unique<Slot>(this, nullptr, SlotOptions{.listed = true})) {
    if (TheBuiltinPasses != nullptr && TheBuiltinPasses->shadowPass) {
        material->shadowPass.Connect(TheBuiltinPasses->shadowPass);
    } else {
        // The built-in passes are made from library stubs: without a library
        // there are none.
        Diagnostic finding = MakeFinding(DiagnosticCodes::kNoShadowPass);
        if (TheStubLibrary != nullptr) finding.cause = TheStubLibrary->MissingLibraryCause();
        RaiseFinding(finding, LOG_TAG("SolidMaterial::SolidMaterial"),
                     "No built-in shadow pass: the material casts no shadow.");
    }

    // The internal stubs share the library stubs' text nodes, so they follow
    // any new library text. A missing stub leaves its pass slot empty: the
    // pass then reports it and has no program.
    NodePtr vertexText = LibraryStubText(kSolidVertexStub);
    NodePtr fragmentText = LibraryStubText(kSolidFragmentStub);
    if (vertexText) vertexStub->source.Connect(vertexText);
    if (fragmentText) fragmentStub->source.Connect(fragmentText);
    solidPass->SetStubs(vertexText ? NodePtr(vertexStub) : nullptr, fragmentText ? NodePtr(fragmentStub) : nullptr);

    solidPass->renderState.depthTest = true;
    solidPass->SetBlendingDefault(1.0f);  // no blending
    solidPass->SetFaceModeDefault(0.0f);  // cull front faces

    material->solidPass.Connect(solidPass);
    materialSlot->Connect(material);
    RegisterSlots();
}

SolidMaterial::~SolidMaterial() {
    material->DetachFromAll();
    solidPass->DetachFromAll();
    vertexStub->DetachFromAll();
    fragmentStub->DetachFromAll();
    // The listed slots are the fragment stub's; they go with it.
    ClearSlotRegistrations();
    materialSlot.reset();
}

NodePtr SolidMaterial::Resolve() { return material; }

void SolidMaterial::SetName(const std::string& newName) {
    Node::SetName(newName);
    material->SetName(newName);
}

void SolidMaterial::HandleMessage(const Message& message) {
    // A new parameter slot arrives as a connection change (3). A parameter
    // that only goes away destroys its slot without one: the new stub text
    // arrives here as the pass's output change (6), and the list must not
    // keep the destroyed slot.
    if (message.kind == UpstreamConnectionChanged || message.kind == OutputChanged) RegisterSlots();
}

void SolidMaterial::RegisterSlots() {
    ClearSlotRegistrations();
    RegisterSlot(materialSlot.get(), SlotOptions{});
    // Without its library text (no stub library) the stub has no parameters
    // to analyse: the missing stub was reported.
    if (!fragmentStub->source.IsDefault()) fragmentStub->Evaluate();
    // Registering touches this node's lists only, never the stub's: its list
    // is walked in place (this runs on every change of the pass's output).
    for (Slot* slot : fragmentStub->GetInputs()) RegisterSlot(slot, {.input = true, .named = true, .listed = true});
}

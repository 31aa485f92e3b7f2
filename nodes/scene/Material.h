// Materials: which pass a drawable draws with in each render stage.
//
// "Material" holds three passes that a document wires up itself. "Solid
// Material" is ready-made: it builds its own solid pass from the library
// stubs "material/solid/solidPass-vertex" and "material/solid/solidPass-fragment",
// uses the built-in shadow pass, and lists the parameter slots of its
// fragment stub as its own, so a document only connects values to them.
// A Solid Material resolves to its internal Material, so a drawable's
// material slot takes either and calls Material::GetPass.
#pragma once

#include <memory>

#include "graph/Slot.h"

class Pass;
class StubNode;

// Render stages as the scene renderer numbers them.
enum RenderStage : int {
    kStageShadow = 0,
    kStageSolid = 1,
    kStageZPostpass = 2,
};

class Material : public Node {
public:
    Material();
    ~Material() override;

    void HandleMessage(const Message& message) override;

    // The pass of stage 0 (shadow), 1 (solid) or 2 (Z post-pass); empty for
    // any other stage or an empty slot.
    std::shared_ptr<Pass> GetPass(int stage) const;

    TypedSlot<Pass> solidPass;
    TypedSlot<Pass> shadowPass;
    TypedSlot<Pass> zPostpass;
};

class SolidMaterial : public Node {
public:
    SolidMaterial();
    ~SolidMaterial() override;

    NodePtr Resolve() override;
    void HandleMessage(const Message& message) override;
    // The material it stands for takes its name, so what names a material
    // (a profile's spans among others) names the author's node.
    void SetName(const std::string& newName) override;

    const std::shared_ptr<Material>& GetMaterial() const { return material; }
    const std::shared_ptr<Pass>& GetSolidPass() const { return solidPass; }
    const std::shared_ptr<StubNode>& GetFragmentStub() const { return fragmentStub; }

private:
    void RegisterSlots();

    std::shared_ptr<Material> material;
    std::shared_ptr<Pass> solidPass;
    std::shared_ptr<StubNode> vertexStub;
    std::shared_ptr<StubNode> fragmentStub;
    std::unique_ptr<Slot> materialSlot;
};

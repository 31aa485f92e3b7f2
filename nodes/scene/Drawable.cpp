/*
 * Renders a tree of drawables for one render stage. Each node copies the inherited global values
 * and composes its move, rotation (from Euler angles through a quaternion) and power-of-two scale
 * onto gWorld. It then derives the view, transformation and skylight matrices and draws its mesh
 * with the material's pass for that stage. Finally it recurses into each child that resolves to a
 * Drawable. Because every level works on its own copy, a node's transform reaches only its own
 * subtree.
 */
#include "nodes/scene/Drawable.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/ProfileSpan.h"
#include "frame/BuiltinPasses.h"
#include "graph/NodeRegistry.h"
#include "nodes/scene/MeshNode.h"
#include "nodes/scene/SceneMath.h"
#include "render/MeshBuffer.h"
#include "render/OpenGLAPI.h"
#include "shaders/GlobalUniforms.h"
#include "nodes/scene/Material.h"
#include "shaders/Pass.h"

namespace {

const SlotName kMeshName = InternSlotName("Mesh");
const SlotName kMaterialName = InternSlotName("Material");
const SlotName kChildrenName = InternSlotName("Children");
const SlotName kMoveName = InternSlotName("Move");
const SlotName kRotateName = InternSlotName("Rotate");
const SlotName kScaleName = InternSlotName("Scale");
const SlotName kInstancesName = InternSlotName("Instances");

// Exact comparison: only an all-zero vector skips its multiply, and any tiny nonzero component
// still applies.
bool IsZero(const Vec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

}  // namespace

Drawable::Drawable()
    : mesh(this, kMeshName, {.input = true, .named = true, .listed = true}),
      material(this, kMaterialName, {.input = true, .named = true, .listed = true}),
      children(this, kChildrenName, {.multi = true, .input = true, .named = true, .listed = true}),
      move(this, kMoveName, {.input = true, .named = true}, -100, 100),
      rotate(this, kRotateName, {.input = true, .named = true}, -kPi, kPi),
      scale(this, kScaleName, {.input = true, .named = true}, 0, 1),
      instances(this, kInstancesName, {.input = true, .named = true}, 0, 1) {
    // Render draws nothing below one instance, so this default makes a new node draw once.
    instances.SetDefault(1.0f);
}

void Drawable::HandleMessage(const Message& message) {
    if (message.kind == SlotConnectionChanged || message.kind == ValueChanged) Post(OutputChanged, nullptr, nullptr);
}

uint32_t Drawable::InstanceCount(float value) {
    // OpenGL takes the count as a signed 32-bit integer.
    constexpr float kMax = 2147483520.0f;  // the largest float below 2^31
    // Written negated so that NaN also gives 0. For example, 0.7 gives 0, 3.9 truncates to 3, and
    // 1e10 is clamped to 2147483520.
    if (!(value >= 1.0f)) return 0;
    if (value >= kMax) return static_cast<uint32_t>(kMax);
    return static_cast<uint32_t>(value);
}

void Drawable::Render(const GlobalValues& values, int passIndex) {
    using namespace SceneMath;
    // Both nodes are held for the whole call, and the casts yield null for anything of another
    // type.
    const NodePtr meshHeld = mesh.GetNode();
    const NodePtr materialHeld = material.GetNode();
    auto* meshNode = dynamic_cast<MeshNode*>(meshHeld.get());
    auto* materialNode = dynamic_cast<Material*>(materialHeld.get());

    GlobalValues local = values;
    // A node with neither children nor a complete mesh and material pair leaves early. With
    // children, the transform is still built for them even if this node draws nothing.
    if (children.GetCount() == 0 && (meshNode == nullptr || materialNode == nullptr)) return;

    const Vec3 offset = move.Get();
    if (!IsZero(offset)) local.gWorld = Multiply(local.gWorld, Translation(offset));
    const Vec3 angles = rotate.Get();
    if (!IsZero(angles)) local.gWorld = Multiply(local.gWorld, QuaternionRotation(EulerQuaternion(angles)));
    const float scaleLog2 = scale.Get();
    // Scale is a base-2 exponent: 0 keeps the size, 1 doubles it and -1 halves it.
    if (scaleLog2 != 0.0f) local.gWorld = Multiply(local.gWorld, Scaling(std::pow(2.0f, scaleLog2)));

    // The view and both transformations are rebuilt from this node's gWorld, so children inherit
    // matrices that already include its transform.
    local.gView = Multiply(local.gCamera, local.gWorld);
    local.gTransformation = Multiply(local.gProjection, local.gView);
    local.gSkylightTransformation =
        Multiply(local.gSkylightProjection, Multiply(local.gSkylightCamera, local.gWorld));

    if (meshNode != nullptr && materialNode != nullptr) {
        // The mesh is evaluated before its buffer is taken, so the buffer reflects current inputs.
        meshNode->Evaluate();
        MeshBuffer* buffer = meshNode->GetMeshBuffer();
        const std::shared_ptr<Pass> pass = materialNode->GetPass(passIndex);
        // A material without a pass for this stage hides the whole subtree.
        if (!pass) return;
        pass->Evaluate();
        const uint32_t count = InstanceCount(instances.Get());
        if (pass->HasProgram() && buffer != nullptr && count > 0) {
            // The profile span covers binding and drawing and ends with this block.
            const ProfileSpan span(BuiltinPasses::SpanName(*pass, materialHeld->GetName()), SpanKind::Pass);
            pass->Bind(local);
            // The program is checked again after Bind, so a draw happens only if the pass still
            // reports one.
            if (pass->HasProgram()) buffer->Draw(pass->GetProgramAttributes(), count, DrawPrimitive::Triangles);
        }
    }

    // The count is read again after each child: rendering may change the graph.
    for (size_t i = 0; i < children.GetCount(); ++i) {
        // Each child is resolved before the cast, and anything that is not a Drawable is skipped.
        const NodePtr child = children.GetNodes()[i]->Resolve();
        if (auto* drawable = dynamic_cast<Drawable*>(child.get())) drawable->Render(local, passIndex);
    }
}

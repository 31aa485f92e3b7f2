/*
 * Runs a scene. SetSceneTime evaluates the scene, so Operate can gather the upstream Scene Time
 * nodes into the internal sceneTimes slot, and then pushes the clip time into each of them. Render
 * walks the stages into the render targets while filling the shared GlobalValues record. The
 * shadow map uses the light's camera and box; the later stages use the scene camera's matrices
 * through CameraNode::Apply, with the shadow depth texture exposed only after the shadow map is
 * drawn. RenderDrawables resolves each connected node and renders those that are Drawables.
 * HandleMessage treats changes to the scene's own inputs, which only notify dependents,
 * differently from connection changes upstream, which mark the scene for a new collection.
 */
#include "nodes/scene/SceneNode.h"

#include <cmath>
#include <typeinfo>

#include "core/Logger.h"
#include "core/ProfileSpan.h"
#include "graph/NodeRegistry.h"
#include "nodes/animation/TimeNodes.h"
#include "nodes/scene/SceneMath.h"
#include "render/OpenGLAPI.h"
#include "frame/RenderTargets.h"
#include "shaders/GlobalUniforms.h"

namespace {

const SlotName kDrawablesName = InternSlotName("Drawables");
// What a profile calls the stages of a scene.
const std::string kShadowMapSpan = "shadow map";
const std::string kZPrepassSpan = "Z prepass";
const std::string kSolidSpan = "solid";
const std::string kZPostpassSpan = "Z postpass";
const SlotName kCameraName = InternSlotName("Camera");
const SlotName kShadowMapSizeName = InternSlotName("Shadow map size");
const SlotName kSkylightDirectionName = InternSlotName("Skylight direction");
const SlotName kSkylightColorName = InternSlotName("Skylight color");
const SlotName kAmbientFactorName = InternSlotName("Ambient factor");
const SlotName kShadowSpreadName = InternSlotName("Shadow spread");
const SlotName kSampleSpreadName = InternSlotName("Sample spread");
const SlotName kDofEnabledName = InternSlotName("DOF enabled");
const SlotName kDofFocusDistanceName = InternSlotName("DOF focus distance");
const SlotName kDofBlurName = InternSlotName("DOF blur");
const SlotName kDisableZPrepassName = InternSlotName("Disable Z prepass");

// Also the fallback in LightCamera, where it normalizes to about 0.577 on each axis.
constexpr Vec3 kDefaultSkylightDirection{0.5f, 0.5f, 0.5f};
// The shadow map keeps only its depth; the colour is a marker for debugging.
constexpr uint32_t kShadowClearColor = 0xff00ff80u;

// Catches NaN or infinity that a non-finite direction leaves after normalization.
bool IsFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// sceneTimes is unnamed and not an input: a multi slot that only holds the collected Scene Time
// nodes.
SceneNode::SceneNode()
    : drawables(this, kDrawablesName, {.multi = true, .input = true, .named = true, .listed = true}),
      camera(this, kCameraName, {.input = true, .named = true, .listed = true}),
      shadowMapSize(this, kShadowMapSizeName, {.input = true, .named = true}, 0, 100),
      skylightDirection(this, kSkylightDirectionName, {.input = true, .named = true}, 0, 1),
      skylightColor(this, kSkylightColorName, {.input = true, .named = true}, 0, 1),
      ambientFactor(this, kAmbientFactorName, {.input = true, .named = true}, 0, 1),
      shadowSpread(this, kShadowSpreadName, {.input = true, .named = true}, 0, 30),
      sampleSpread(this, kSampleSpreadName, {.input = true, .named = true}, 0, 20),
      dofEnabled(this, kDofEnabledName, {.input = true, .named = true}, 0, 1),
      dofFocusDistance(this, kDofFocusDistanceName, {.input = true, .named = true}, 0, 100),
      dofBlur(this, kDofBlurName, {.input = true, .named = true}, 0, 30),
      disableZPrepass(this, kDisableZPrepassName, {.input = true, .named = true}, 0, 1),
      sceneTimes(this, nullptr, {.multi = true}),
      globalTime(std::make_shared<GlobalTimeNode>()) {
    // Half-extents, so by default the shadow box spans 60 × 60 × 100 around the camera target.
    shadowMapSize.SetDefault(Vec3{30, 30, 50});
    skylightDirection.SetDefault(kDefaultSkylightDirection);
    skylightColor.SetDefault(Vec3{1, 1, 1});
    ambientFactor.SetDefault(0.2f);
    shadowSpread.SetDefault(10.0f);
    sampleSpread.SetDefault(5.0f);
    dofFocusDistance.SetDefault(50.0f);
    dofBlur.SetDefault(10.0f);
}

SceneNode::~SceneNode() = default;

void SceneNode::HandleMessage(const Message& message) {
    switch (message.kind) {
        case SlotConnectionChanged:
        case ValueChanged:
            // Only the scene's own inputs changed: dependents are told, but `clean` stays set, so
            // no new collection is made.
            Post(OutputChanged, nullptr, nullptr);
            break;
        case UpstreamConnectionChanged:
            // Marks the scene dirty without notifying anyone; the next Evaluate, for example from
            // SetSceneTime, collects again.
            clean = false;
            break;
        default:
            break;
    }
}

void SceneNode::Operate() {
    collected.clear();
    // Dropping the old holdings first means that removed Scene Time nodes stop receiving the time.
    sceneTimes.DisconnectAll(false);
    CollectUpstream(collected, true);
    // The collection ends with the scene itself: holding that would keep the
    // scene, and everything upstream of it, alive forever.
    if (!collected.empty() && collected.back().get() == this) collected.pop_back();
    for (const NodePtr& node : collected) {
        // Exactly "Scene Time": a class derived from it keeps its own value.
        if (typeid(*node) == typeid(SceneTimeNode)) sceneTimes.Connect(node);
    }
}

void SceneNode::SetSceneTime(float time) {
    Evaluate();
    // The count is read on every iteration.
    for (size_t i = 0; i < sceneTimes.GetCount(); ++i) {
        const NodePtr node = sceneTimes.GetNodes()[i];
        // The static_cast relies on Operate connecting only nodes whose dynamic type is exactly
        // SceneTimeNode.
        static_cast<SceneTimeNode&>(*node).SetValue(time);
    }
}

Matrix SceneNode::LightCamera(const Vec3& centre) const {
    using namespace SceneMath;
    // Example: a direction of (0, 0, 0) normalizes to zero and falls back to the default.
    Vec3 d = Normalize(skylightDirection.Get());
    if (Length(d) == 0.0f || !IsFinite(d)) d = Normalize(kDefaultSkylightDirection);
    // The eye sits at -d and looks at the origin, so the view runs along d; a vertical d takes
    // LookAt's fallback side vector.
    const Matrix view = LookAt(Vec3{-d.x, -d.y, -d.z}, Vec3{}, Vec3{0, 1, 0});
    // The translation by -centre applies first, putting the camera target at the middle of the
    // shadow box.
    return Multiply(view, Translation(Vec3{-centre.x, -centre.y, -centre.z}));
}

// A zero component of "Shadow map size" collapses that axis.
Matrix SceneNode::LightProjection() const { return SceneMath::OrthographicBox(shadowMapSize.Get()); }

void SceneNode::RenderDrawables(GlobalValues& values, int passIndex, const std::string& spanName) {
    // The span lives until return, so it covers every drawable of the stage.
    const ProfileSpan span(spanName, SpanKind::Stage);
    // The count is read again after each drawable.
    for (size_t i = 0; i < drawables.GetCount(); ++i) {
        // Resolve lets a node that stands for a drawable be drawn; anything that resolves to a
        // non-Drawable is skipped without a message.
        const NodePtr node = drawables.GetNodes()[i]->Resolve();
        if (auto* drawable = dynamic_cast<Drawable*>(node.get())) drawable->Render(values, passIndex);
    }
}

void SceneNode::Render(RenderTargets& targets, GlobalValues& values) {
    // The flags are floats in the record, read as set above 0.5.
    const bool directToScreen = values.gDirectToScreen > 0.5f;
    const bool directToSquare = values.gDirectToSquare > 0.5f;
    const NodePtr cameraHeld = camera.GetNode();
    auto* view = dynamic_cast<CameraNode*>(cameraHeld.get());
    // Without a camera not even the shadow map is cleared.
    if (view == nullptr) return;

    // Shadow map, from the sky light, centred on what the camera looks at.
    targets.BindShadowMap(values);
    TheOpenGLAPI->Clear(true, true, kShadowClearColor);
    // The light's box is centred on the camera's target.
    values.gCamera = LightCamera(view->target.Get());
    values.gProjection = LightProjection();
    // Top-level drawables start from the identity; each composes its own world matrix onto this.
    values.gWorld = SceneMath::Identity();
    // The light's matrices are copied because view->Apply replaces gCamera and gProjection in the
    // later stages.
    values.gSkylightProjection = values.gProjection;
    values.gSkylightCamera = values.gCamera;
    values.gSkylightDirection = skylightDirection.Get();
    values.gSkylightColor = skylightColor.Get();
    values.gSkylightAmbient = ambientFactor.Get();
    values.gSkylightSpread = shadowSpread.Get();
    values.gSkylightSampleSpread = sampleSpread.Get();
    // Empty while the shadow map is being drawn, so no drawable samples the map it writes.
    values.gSkylightTexture = nullptr;
    // The global clock, not the scene time set by SetSceneTime.
    values.gTime = globalTime->Value();
    RenderDrawables(values, kStageShadow, kShadowMapSpan);

    // The square takes precedence when both direct flags are set.
    if (directToSquare) {
        targets.BindSquare(values);
    } else if (directToScreen) {
        targets.BindScreen(values);
    } else {
        targets.BindMain(values);
    }

    // The prepass draws with the stage 0 (shadow) passes, but into the chosen target and with the
    // camera's matrices.
    if (disableZPrepass.Get() < 0.5f) {
        values.gSkylightTexture = targets.shadowDepth;
        view->Apply(values);
        RenderDrawables(values, kStageShadow, kZPrepassSpan);
    }

    // Applied again so the solid stage gets the camera's matrices whether or not the prepass ran.
    view->Apply(values);
    values.gSkylightTexture = targets.shadowDepth;
    RenderDrawables(values, kStageSolid, kSolidSpan);

    // The post-pass and the depth-of-field values apply only to the main target; with direct
    // output the depth-of-field fields keep whatever they held before.
    if (!directToScreen && !directToSquare) {
        view->Apply(values);
        targets.BindMainColorOnly(values);
        values.gSkylightTexture = targets.shadowDepth;
        RenderDrawables(values, kStageZPostpass, kZPostpassSpan);
        values.gPPDofEnabled = dofEnabled.Get();
        values.gPPDofFocusDistance = dofFocusDistance.Get();
        values.gPPDofBlur = dofBlur.Get();
    }
}

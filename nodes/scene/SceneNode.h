// "Scene": what a clip shows. Drawables, one camera, a sky light with its
// shadow box, and depth-of-field settings for the post-processing.
//
// A clip first pushes its clip-local time into the scene (SetSceneTime),
// then has it render into the engine's render targets: the shadow map from
// the sky light, an optional depth-only Z prepass, the solid pass and, when
// the frame goes through post-processing, a Z post-pass that also leaves the
// depth-of-field values in the record.
//
// Clock: Operate collects every node upstream of the scene and holds each
// "Scene Time" node among them in an internal slot; SetSceneTime sets them
// all. The scene collects again only after a connection changed upstream.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "graph/ValueNode.h"
#include "nodes/scene/CameraNode.h"
#include "nodes/scene/Drawable.h"

class GlobalTimeNode;
class RenderTargets;

class SceneNode : public Node {
public:
    SceneNode();
    ~SceneNode() override;

    // Collects the scene time nodes upstream (exact class "Scene Time").
    void Operate() override;
    void HandleMessage(const Message& message) override;

    // Brings the scene up to date (collecting when it is dirty and has a
    // camera), then sets every collected scene time node to `time`.
    void SetSceneTime(float time);
    // The shadow, Z prepass, solid and Z post-pass stages into `targets`,
    // filling `values` on the way. Without a camera nothing happens.
    void Render(RenderTargets& targets, GlobalValues& values);
    // Renders every drawable of "Drawables" for one stage, in connection
    // order; a profile shows it as one span named `spanName`.
    void RenderDrawables(GlobalValues& values, int passIndex, const std::string& spanName);

    // The light's view and its orthographic box for the current inputs,
    // centred on `centre` (the camera's target). A zero direction falls back
    // to the default direction.
    Matrix LightCamera(const Vec3& centre) const;
    Matrix LightProjection() const;

    // Everything upstream that the last collection found, the scene excluded.
    const std::vector<NodePtr>& GetCollectedNodes() const { return collected; }
    const Slot& GetSceneTimeSlot() const { return sceneTimes; }

    TypedSlot<Drawable> drawables;
    TypedSlot<CameraNode> camera;
    ValueSlot<kVec3> shadowMapSize;
    ValueSlot<kVec3> skylightDirection;
    ValueSlot<kVec3> skylightColor;
    FloatSlot ambientFactor;
    FloatSlot shadowSpread;
    FloatSlot sampleSpread;
    FloatSlot dofEnabled;
    FloatSlot dofFocusDistance;
    FloatSlot dofBlur;
    FloatSlot disableZPrepass;

private:
    std::vector<NodePtr> collected;
    Slot sceneTimes;
    std::shared_ptr<GlobalTimeNode> globalTime;
};

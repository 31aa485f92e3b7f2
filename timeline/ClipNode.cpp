#include "timeline/ClipNode.h"

#include <cmath>

#include "graph/NodeRegistry.h"
#include "render/OpenGLAPI.h"
#include "frame/RenderTargets.h"
#include "shaders/GlobalUniforms.h"

namespace {

const SlotName kSceneName = InternSlotName("scene");
const SlotName kStartTimeName = InternSlotName("Start time");
const SlotName kClipLengthName = InternSlotName("Clip Length");
const SlotName kTrackName = InternSlotName("Track");
const SlotName kClearColorName = InternSlotName("Clear color buffer");
const SlotName kClearDepthName = InternSlotName("Clear depth buffer");
const SlotName kCopyToSecondaryName = InternSlotName("Copy to secondary buffer");
const SlotName kTargetSquareName = InternSlotName("Target square buffer");
const SlotName kAfterPostprocessName = InternSlotName("After postprocess");

bool IsSet(const FloatSlot& flag) { return flag.Get() >= 0.5f; }

}  // namespace

ClipNode::ClipNode()
    : scene(this, kSceneName, {.input = true, .named = true, .listed = true}),
      startTime(this, kStartTimeName, {.input = true, .named = true}, 0, 1),
      clipLength(this, kClipLengthName, {.input = true, .named = true}, 0, 1),
      track(this, kTrackName, {.input = true, .named = true}, 0, 1),
      clearColorBuffer(this, kClearColorName, {.input = true, .named = true}, 0, 1),
      clearDepthBuffer(this, kClearDepthName, {.input = true, .named = true}, 0, 1),
      copyToSecondaryBuffer(this, kCopyToSecondaryName, {.input = true, .named = true}, 0, 1),
      targetSquareBuffer(this, kTargetSquareName, {.input = true, .named = true}, 0, 1),
      afterPostprocess(this, kAfterPostprocessName, {.input = true, .named = true}, 0, 1) {}

void ClipNode::HandleMessage(const Message& message) {
    // A value slot connected to another node changes the value as much as a
    // new value does: the movie must see both to keep its tracks right.
    if (message.kind == ValueChanged || (message.kind == SlotConnectionChanged && message.slot != &scene))
        NotifyDependents(ValueChanged);
}

int ClipNode::Track() const {
    const float value = track.Get();
    if (!(value >= 0.0f)) return 0;  // negative or not a number
    if (value >= static_cast<float>(kTrackCount)) return kTrackCount - 1;
    return static_cast<int>(value);
}

void ClipNode::Render(RenderTargets& targets, GlobalValues& values, float localTime) {
    if (CopiesToSecondary()) {
        // The whole main image, whichever target was bound last: the size in
        // the values is that target's (the square buffer's after a clip
        // that drew there, nothing before the first binding of a movie).
        const Vec2 size = targets.GetSize();
        const int w = static_cast<int>(size.x);
        const int h = static_cast<int>(size.y);
        TheOpenGLAPI->BlitFramebuffer(targets.mainFramebuffer, targets.secondaryFramebuffer, 0, 0, w, h, 0, 0, w, h);
        // The framebuffer cache does not see the blit's bindings: bind
        // another framebuffer first so the main one is really bound again.
        TheOpenGLAPI->BindFramebuffer(targets.secondaryFramebuffer);
        TheOpenGLAPI->BindFramebuffer(targets.mainFramebuffer);
    }

    const bool clearColor = IsSet(clearColorBuffer);
    const bool clearDepth = IsSet(clearDepthBuffer);
    if (clearColor || clearDepth) {
        values.gDirectToSquare = targetSquareBuffer.Get();
        if (IsSet(targetSquareBuffer)) {
            targets.BindSquare(values);
        } else if (values.gDirectToScreen >= 0.5f) {
            targets.BindScreen(values);
        } else {
            targets.BindMain(values);
        }
        TheOpenGLAPI->Clear(clearColor, clearDepth, 0x000000);
    }

    const NodePtr held = scene.GetNode();
    if (auto* shown = dynamic_cast<SceneNode*>(held.get())) {
        shown->SetSceneTime(localTime);
        shown->Render(targets, values);
    }
}

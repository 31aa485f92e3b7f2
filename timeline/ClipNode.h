// "Clip": one scene shown during [Start time, Start time + Clip Length) on
// one of the movie's eight tracks. Before the scene renders, a clip can copy
// the main colour buffer to the secondary buffer, and bind and clear its
// target (the square buffer, the screen after post-processing, or the main
// target). Flags count as set at 0.5 or more; every value is read when it is
// needed, so animated values take effect in the same frame.
#pragma once

#include "graph/ValueNode.h"
#include "nodes/scene/SceneNode.h"

class RenderTargets;
struct GlobalValues;

class ClipNode : public Node {
public:
    static constexpr int kTrackCount = 8;

    ClipNode();

    // Passes value changes (and reconnected inputs) on to the movie, which
    // re-sorts its tracks.
    void HandleMessage(const Message& message) override;

    // Prepares the targets, then pushes `localTime` into the scene and
    // renders it. Called by the movie only.
    void Render(RenderTargets& targets, GlobalValues& values, float localTime);

    float StartTime() const { return startTime.Get(); }
    float Length() const { return clipLength.Get(); }
    // "Track" truncated toward zero and limited to 0…7 (0 for a non-number).
    int Track() const;
    bool AfterPostprocess() const { return afterPostprocess.Get() >= 0.5f; }
    bool CopiesToSecondary() const { return copyToSecondaryBuffer.Get() >= 0.5f; }

    TypedSlot<SceneNode> scene;
    FloatSlot startTime;
    FloatSlot clipLength;
    FloatSlot track;
    FloatSlot clearColorBuffer;
    FloatSlot clearDepthBuffer;
    FloatSlot copyToSecondaryBuffer;
    FloatSlot targetSquareBuffer;
    FloatSlot afterPostprocess;
};

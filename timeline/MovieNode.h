// The movie: the root of a production's timeline. Its "clips" are sorted into
// eight tracks by their "Track" value and, within a track, by "Start time".
// Each frame every track contributes at most one clip, the first whose span
// covers the time; the post-processing runs exactly once per frame, before
// the first clip marked "After postprocess" or else after all clips.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "graph/Document.h"
#include "graph/Slot.h"
#include "shaders/GlobalUniforms.h"
#include "timeline/ClipNode.h"

class RenderTargets;

class MovieNode : public MovieBase {
public:
    MovieNode();

    // Rebuilds the tracks when a clip is connected or disconnected or one of
    // its values changes.
    void HandleMessage(const Message& message) override;

    // Renders the frame at time `t` into `targets`. With no clip covering
    // `t`, the screen is cleared to black.
    void Render(RenderTargets& targets, float t);
    // Whether a clip that plays at `t` copies the main image into the
    // secondary buffer: such a frame builds on the frame before it (a
    // feedback effect), so a render that starts there needs the frames
    // before it. Reads the clips' flags as they stand (the frame time must
    // have been given to the time sources first).
    bool CopiesToSecondaryAt(float t) const;
    // The largest Start time + Clip Length over all clips; 0 without clips.
    float GetLength() const override;

    const std::vector<std::shared_ptr<ClipNode>>& GetTrack(int index) const { return tracks[index]; }
    // The frame's globals, handed to every clip, scene, binding and the
    // post-processing of this movie.
    GlobalValues& GetGlobalValues() { return values; }

    TypedSlot<ClipNode> clips;

private:
    void RebuildTracks();

    std::array<std::vector<std::shared_ptr<ClipNode>>, ClipNode::kTrackCount> tracks;
    // The track a frame walks, copied (rendering may deliver messages that
    // rebuild the tracks); kept from frame to frame, so that a frame
    // allocates nothing.
    std::vector<std::shared_ptr<ClipNode>> walk;
    GlobalValues values{};
};

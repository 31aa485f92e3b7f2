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

// What the render targets and the frame's values keep from one frame to the
// next, and a frame may build on: the main target (a clip that draws on it,
// or copies it, before any clip of the frame cleared its colour and depth;
// the post-processing, which reads it, when nothing cleared it), the square
// buffer (drawn on, or sampled, before it was cleared), the secondary buffer
// (sampled before a clip of the frame copied into it) and the target of a
// clip that clears nothing (the square buffer or not, as the last clip that
// cleared decided).
enum CarriedState : unsigned {
    kCarriedMain = 1u << 0,
    kCarriedSquare = 1u << 1,
    kCarriedSecondary = 1u << 2,
    kCarriedTarget = 1u << 3,
    kCarriedAll = (1u << 4) - 1,
};

struct FrameCarry {
    unsigned reads = 0;   // what the frame's image or state takes from earlier frames
    unsigned renews = 0;  // what the frame leaves from its own drawing alone (or from `reads`)
    // With kCarriedTarget in `renews`: the "Target square buffer" value that
    // the frame leaves for the clips that clear nothing.
    float toSquare = 0.0f;
};

class MovieNode : public MovieBase {
public:
    MovieNode();

    // Rebuilds the tracks when a clip is connected or disconnected or one of
    // its values changes.
    void HandleMessage(const Message& message) override;

    // Renders the frame at time `t` into `targets`. With no clip covering
    // `t`, the screen is cleared to black.
    void Render(RenderTargets& targets, float t);
    // What the frame at `t` takes over from the frames before it (`reads`)
    // and what it leaves that depends on nothing earlier (`renews`), as
    // sets of CarriedState: a render that starts at `t` needs the frames
    // before it when `reads` is not empty. `toSquareBefore` is the target
    // flag the frames before left (FrameCarry::toSquare), NaN when unknown:
    // a clip that clears nothing then may draw on either target. Walks the
    // clips as Render does and reads their flags as they stand (the frame
    // time must have been given to the time sources first); renders nothing.
    FrameCarry CarryAt(float t, float toSquareBefore) const;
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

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
// next, and a frame may build on: the main target, the square buffer and
// the secondary buffer (their contents), and the target that a clip which
// clears nothing draws on (the square buffer or not, as the last clip that
// cleared decided). The screen is drawn whole every frame (by the
// post-processing, or cleared when no clip plays) and carries nothing.
enum CarriedState : unsigned {
    kCarriedMain = 1u << 0,
    kCarriedSquare = 1u << 1,
    kCarriedSecondary = 1u << 2,
    kCarriedTarget = 1u << 3,
};
constexpr int kCarriedStateCount = 4;

// What a frame takes over from the frames before it, as sets of
// CarriedState: on what that the frame found its image rests, and on what
// each state it leaves.
struct FrameCarry {
    // The image: the post-processing reads the main target; a clip drawn
    // after it draws on the screen, from what it samples.
    unsigned shows = 0;
    // For each state, by the index of its bit: what the frame leaves there
    // rests on these states as the frame found them. A state that nothing
    // touched, or that was drawn over without clearing, rests on itself; one
    // cleared (colour and depth) and then drawn from fresh states on none; the
    // secondary buffer, after a copy, on what the main target rested on.
    std::array<unsigned, kCarriedStateCount> leaves{kCarriedMain, kCarriedSquare, kCarriedSecondary, kCarriedTarget};
    // A clip that clears nothing drew before any clip of the frame cleared,
    // with the target the frames before left unknown: it was taken to draw
    // on both.
    bool targetGuessed = false;
    // The "Target square buffer" value of the last clip that cleared (the
    // one the frames before left, when none of this frame did).
    float toSquare = 0.0f;

    // Whether a clip of the frame cleared, setting the target flag afresh.
    bool SetsTarget() const { return (leaves[kCarriedStateCount - 1] & kCarriedTarget) == 0; }
    // What the frame needs of the states as the frames before left them,
    // for the states `after` to be as a whole render leaves them.
    unsigned Before(unsigned after) const {
        unsigned before = 0;
        for (int i = 0; i < kCarriedStateCount; ++i) {
            if ((after & (1u << i)) != 0) before |= leaves[i];
        }
        return before;
    }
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
    // What the frame at `t` takes over from the frames before it.
    // `toSquareBefore` is the target flag the frames before left
    // (FrameCarry::toSquare), NaN when unknown. Walks the clips as Render
    // does and reads their flags as they stand (the frame time must have
    // been given to the time sources first); renders nothing.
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

#include "timeline/MovieNode.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/ProfileSpan.h"
#include "graph/NodeRegistry.h"
#include "frame/BuiltinPasses.h"
#include "render/OpenGLAPI.h"
#include "frame/RenderTargets.h"

namespace {

const SlotName kClipsName = InternSlotName("clips");

// The sort key of a clip: its start time, with a start that is not a number
// last (such a clip never plays), so that the order stays well defined.
float SortKey(const ClipNode& clip) {
    const float start = clip.StartTime();
    return std::isnan(start) ? std::numeric_limits<float>::infinity() : start;
}

void PostProcess(RenderTargets& targets, GlobalValues& values) {
    if (TheBuiltinPasses != nullptr) TheBuiltinPasses->PostProcess(targets, values);
}

}  // namespace

MovieNode::MovieNode() : clips(this, kClipsName, {.multi = true, .input = true, .named = true, .listed = true}) {}

void MovieNode::HandleMessage(const Message& message) {
    if (message.slot != &clips) return;
    // Kind 4: a ghost among the clips now stands for another clip.
    if (message.kind == SlotConnectionChanged || message.kind == ValueChanged ||
        message.kind == UpstreamGhostChanged)
        RebuildTracks();
}

void MovieNode::RebuildTracks() {
    for (auto& list : tracks) list.clear();
    for (const NodePtr& held : clips.GetNodes()) {
        auto clip = std::dynamic_pointer_cast<ClipNode>(held->Resolve());
        if (clip) tracks[clip->Track()].push_back(std::move(clip));
    }
    for (auto& list : tracks) {
        std::sort(list.begin(), list.end(), [](const std::shared_ptr<ClipNode>& a, const std::shared_ptr<ClipNode>& b) {
            return SortKey(*a) < SortKey(*b);
        });
    }
}

float MovieNode::GetLength() const {
    float length = 0.0f;
    for (const auto& list : tracks)
        for (const auto& clip : list) length = std::max(length, clip->StartTime() + clip->Length());
    return length;
}

bool MovieNode::CopiesToSecondaryAt(float t) const {
    for (const auto& list : tracks) {
        for (const auto& clip : list) {
            const float start = clip->StartTime();
            if (start <= t && t < start + clip->Length()) {
                if (clip->CopiesToSecondary()) return true;
                break;  // the track's clip at t, as Render picks it
            }
            if (start > t) break;
        }
    }
    return false;
}

void MovieNode::Render(RenderTargets& targets, float t) {
    values.gDirectToScreen = 0.0f;
    bool postDone = false;
    bool anyClip = false;
    for (const auto& list : tracks) {
        // A copy: rendering may deliver messages that rebuild the tracks.
        walk.assign(list.begin(), list.end());
        for (const auto& clip : walk) {
            const float start = clip->StartTime();
            if (start <= t && t < start + clip->Length()) {
                if (clip->AfterPostprocess()) {
                    if (!postDone) PostProcess(targets, values);
                    postDone = true;
                    values.gDirectToScreen = 1.0f;
                }
                const ProfileSpan span(clip->GetName(), SpanKind::Stage);
                clip->Render(targets, values, t - start);
                anyClip = true;
                break;
            }
            if (start > t) break;
        }
    }
    walk.clear();  // holds no clip beyond the frame
    if (anyClip) {
        if (!postDone) PostProcess(targets, values);
        return;
    }
    targets.BindScreen(values);
    TheOpenGLAPI->Clear(true, true, 0x000000);
}

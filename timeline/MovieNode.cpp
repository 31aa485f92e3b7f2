#include "timeline/MovieNode.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/ProfileSpan.h"
#include "nodes/scene/Material.h"
#include "shaders/Pass.h"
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

namespace {

// Which of the buffers that outlive a frame the passes of `scene` sample:
// kCarriedSecondary for the secondary buffer, kCarriedSquare for the square
// buffer's textures.
unsigned SampledBuffers(SceneNode& scene) {
    std::vector<NodePtr> upstream;
    scene.CollectUpstream(upstream, true);
    unsigned sampled = 0;
    const auto look = [&sampled](const std::shared_ptr<Pass>& pass) {
        if (!pass || !pass->GetSource()) return;
        for (const SamplerEntry& sampler : pass->GetSource()->samplers) {
            if (sampler.globalId == gSecondaryTexture) sampled |= kCarriedSecondary;
            if (sampler.globalId == gSquareTexture1 || sampler.globalId == gSquareTexture2) sampled |= kCarriedSquare;
        }
    };
    for (const NodePtr& node : upstream) {
        if (auto pass = std::dynamic_pointer_cast<Pass>(node)) look(pass);
        if (auto* solid = dynamic_cast<SolidMaterial*>(node.get())) look(solid->GetSolidPass());
        if (auto* material = dynamic_cast<Material*>(node.get())) {
            for (int stage : {kStageShadow, kStageSolid, kStageZPostpass}) look(material->GetPass(stage));
        }
    }
    return sampled;
}

}  // namespace

FrameCarry MovieNode::CarryAt(float t, float toSquareBefore) const {
    FrameCarry carry;
    // What each state now rests on, by the index of its bit, as in
    // FrameCarry::leaves; the screen's for the image.
    auto& rests = carry.leaves;
    const auto on = [&rests](unsigned states) {
        unsigned found = 0;
        for (int i = 0; i < kCarriedStateCount; ++i) {
            if ((states & (1u << i)) != 0) found |= rests[i];
        }
        return found;
    };
    constexpr int kMain = 0;
    constexpr int kSquare = 1;
    constexpr int kSecondary = 2;
    constexpr int kTarget = 3;
    unsigned screen = 0;
    bool toScreen = false;
    bool postDone = false;
    bool anyClip = false;
    bool toSquareKnown = !std::isnan(toSquareBefore);
    float toSquare = toSquareBefore;
    for (const auto& list : tracks) {
        for (const auto& clip : list) {
            const float start = clip->StartTime();
            if (!(start <= t && t < start + clip->Length())) {
                if (start > t) break;
                continue;
            }
            // The track's clip at t, as Render picks it; its steps in Render's order.
            anyClip = true;
            if (clip->AfterPostprocess() && !postDone) {
                screen = rests[kMain];  // the post-processing draws the main image on the screen
                postDone = true;
                toScreen = true;
            }
            if (clip->CopiesToSecondary()) rests[kSecondary] = rests[kMain];
            const bool clearColor = clip->clearColorBuffer.Get() >= 0.5f;
            const bool clearDepth = clip->clearDepthBuffer.Get() >= 0.5f;
            if (clearColor || clearDepth) {
                toSquareKnown = true;
                toSquare = clip->targetSquareBuffer.Get();
                rests[kTarget] = 0;
                // A target keeps what it had where either buffer is left.
                if (toSquare >= 0.5f) {
                    if (clearColor && clearDepth) rests[kSquare] = 0;
                } else if (toScreen) {
                    if (clearColor) screen = 0;
                } else if (clearColor && clearDepth) {
                    rests[kMain] = 0;
                }
            }
            const NodePtr held = clip->scene.GetNode();
            auto* scene = dynamic_cast<SceneNode*>(held.get());
            if (scene != nullptr && scene->camera.GetNode()) {
                // The scene draws over its target (which the scene reads as
                // set above 0.5) what it samples, where the target flag says.
                const unsigned drawn = on(SampledBuffers(*scene)) | rests[kTarget];
                if (!toSquareKnown) {
                    carry.targetGuessed = true;
                    rests[kSquare] |= drawn;
                    if (toScreen) {
                        screen |= drawn;
                    } else {
                        rests[kMain] |= drawn;
                    }
                } else if (toSquare > 0.5f) {
                    rests[kSquare] |= drawn;
                } else if (toScreen) {
                    screen |= drawn;
                } else {
                    rests[kMain] |= drawn;
                }
            }
            break;
        }
    }
    if (anyClip && !postDone) screen = rests[kMain];
    carry.shows = screen;
    carry.toSquare = toSquare;
    return carry;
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

#include "timeline/Playback.h"

#include "core/EngineEvents.h"
#include "frame/BuiltinPasses.h"
#include "graph/Document.h"
#include "nodes/scene/Material.h"
#include "shaders/Pass.h"
#include "timeline/MovieNode.h"

namespace {
// The built-in passes that exist (their stubs may be missing).
std::vector<Pass*> BuiltinPassList() {
    std::vector<Pass*> passes;
    if (TheBuiltinPasses == nullptr) return passes;
    for (const std::shared_ptr<Pass>& pass :
         {TheBuiltinPasses->shadowPass, TheBuiltinPasses->blurHorizontalFirstPass, TheBuiltinPasses->blurHorizontalPass,
          TheBuiltinPasses->blurVerticalPass, TheBuiltinPasses->blendPass, TheBuiltinPasses->depthOfFieldPass}) {
        if (pass) passes.push_back(pass.get());
    }
    return passes;
}
}  // namespace

void PrepareForPlayback(Document& document, std::vector<NodePtr>& nodes) {
    document.CollectUpstream(nodes, true);
    for (const NodePtr& node : nodes) node->Evaluate();
    // A material's passes are its own nodes, evaluated when a drawable
    // draws with them: they are built now.
    for (const NodePtr& node : nodes) {
        Material* material = dynamic_cast<Material*>(node.get());
        if (auto* solid = dynamic_cast<SolidMaterial*>(node.get())) {
            solid->GetSolidPass()->Evaluate();
            material = dynamic_cast<Material*>(solid->Resolve().get());
        }
        if (material == nullptr) continue;
        for (int stage : {kStageShadow, kStageSolid, kStageZPostpass}) {
            if (std::shared_ptr<Pass> pass = material->GetPass(stage)) pass->Evaluate();
        }
    }
    // The post-processing and shadow passes draw in every frame that shows
    // a scene: their programs are built now too.
    for (Pass* pass : BuiltinPassList()) pass->Evaluate();
}

int CountFailedPasses(const std::vector<NodePtr>& nodes) {
    int failed = 0;
    for (const NodePtr& node : nodes) {
        auto* pass = dynamic_cast<Pass*>(node.get());
        if (pass != nullptr && pass->GetState() == PassState::BuildFailed) ++failed;
    }
    for (Pass* pass : BuiltinPassList()) {
        if (pass->GetState() == PassState::BuildFailed) ++failed;
    }
    return failed;
}

void RenderMovieFrame(MovieNode& movie, RenderTargets& targets, float t) {
    FrameTimeEvent().Fire(t);
    movie.Render(targets, t);
}

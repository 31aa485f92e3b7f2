#include "timeline/Playback.h"

#include "core/EngineEvents.h"
#include "frame/BuiltinPasses.h"
#include "graph/Document.h"
#include "shaders/Pass.h"
#include "timeline/MovieNode.h"

void PrepareForPlayback(Document& document, std::vector<NodePtr>& nodes) {
    document.CollectUpstream(nodes, true);
    for (const NodePtr& node : nodes) node->Evaluate();
    // The post-processing and shadow passes draw in every frame that shows
    // a scene: their programs are built now too.
    if (TheBuiltinPasses != nullptr) {
        for (Pass* pass : {TheBuiltinPasses->shadowPass.get(), TheBuiltinPasses->blurHorizontalFirstPass.get(),
                           TheBuiltinPasses->blurHorizontalPass.get(), TheBuiltinPasses->blurVerticalPass.get(),
                           TheBuiltinPasses->blendPass.get(), TheBuiltinPasses->depthOfFieldPass.get()}) {
            if (pass != nullptr) pass->Evaluate();
        }
    }
}

void RenderMovieFrame(MovieNode& movie, RenderTargets& targets, float t) {
    FrameTimeEvent().Fire(t);
    movie.Render(targets, t);
}

#include "timeline/Playback.h"

#include "core/EngineEvents.h"
#include "graph/Document.h"
#include "timeline/MovieNode.h"

void PrepareForPlayback(Document& document, std::vector<NodePtr>& nodes) {
    document.CollectUpstream(nodes, true);
    for (const NodePtr& node : nodes) node->Evaluate();
}

void RenderMovieFrame(MovieNode& movie, RenderTargets& targets, float t) {
    FrameTimeEvent().Fire(t);
    movie.Render(targets, t);
}

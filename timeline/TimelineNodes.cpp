/*
 * Defines the node classes behind the "Movie" and "Clip" names and hands both to a registry in one
 * call.
 */
#include "timeline/TimelineNodes.h"

#include "graph/NodeRegistry.h"
#include "timeline/ClipNode.h"
#include "timeline/MovieNode.h"

namespace {

DEFINE_NODE_CLASS(MovieNode, MovieNode, "Movie");
DEFINE_NODE_CLASS(ClipNode, ClipNode, "Clip");

}  // namespace

void RegisterTimelineNodes(NodeRegistry& registry) { registry.Register({&NodeClass_MovieNode, &NodeClass_ClipNode}); }

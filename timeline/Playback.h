// The steps that everything playing a movie shares (the player, lumo render
// and the frame benchmark), so that they all show the same frames.
#pragma once

#include <vector>

#include "graph/Node.h"

class Document;
class MovieNode;
class Pass;
class RenderTargets;

// Collects every node of a loaded document into `nodes`, inputs before
// their users, and evaluates each once, then the built-in passes, so that
// programs and meshes are built before the first frame rather than during
// the first frame that shows them.
void PrepareForPlayback(Document& document, std::vector<NodePtr>& nodes);

// How many passes a production draws with cannot draw because their build
// failed: among `nodes` (a document's, as PrepareForPlayback collects them)
// and the built-in passes.
int CountFailedPasses(const std::vector<NodePtr>& nodes);

// One frame at time `t`: the frame time goes to every time source, then the
// movie renders itself into `targets`.
void RenderMovieFrame(MovieNode& movie, RenderTargets& targets, float t);

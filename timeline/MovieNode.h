// The movie: the root of a production's timeline. Its clips and rendering
// come with the timeline; documents can already hold one in their "movie" slot.
#pragma once

#include "graph/Node.h"

class MovieNode : public Node {
public:
    MovieNode() = default;
};

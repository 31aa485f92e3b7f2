// Registration of the "Movie" and "Clip" node classes.
#pragma once

class NodeRegistry;

void RegisterTimelineNodes(NodeRegistry& registry);

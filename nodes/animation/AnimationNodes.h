// Registration of the time, spline and arithmetic node classes.
#pragma once

class NodeRegistry;

void RegisterAnimationNodes(NodeRegistry& registry);

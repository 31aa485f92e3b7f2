// Registration of the "Stub" and "Pass" node classes.
#pragma once

class NodeRegistry;

void RegisterShaderNodes(NodeRegistry& registry);

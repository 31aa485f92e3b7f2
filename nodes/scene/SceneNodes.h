// Registration of the mesh, texture, camera, material, drawable and scene node classes.
#pragma once

class NodeRegistry;

void RegisterSceneNodes(NodeRegistry& registry);

/*
 * Defines a node class for each of the nine scene node types, kept private to this file, and
 * registers all nine with a NodeRegistry in one call.
 */
#include "nodes/scene/SceneNodes.h"

#include "graph/NodeRegistry.h"
#include "nodes/scene/CameraNode.h"
#include "nodes/scene/Drawable.h"
#include "nodes/scene/Material.h"
#include "nodes/scene/ProceduralMeshNodes.h"
#include "nodes/scene/SceneNode.h"
#include "nodes/scene/StaticMeshNode.h"
#include "nodes/scene/TextureNode.h"

namespace {

// Each macro use yields the NodeClass_ object named after its first argument, which
// RegisterSceneNodes takes by address; a new scene node type needs both a line here and an entry
// in the list below.
DEFINE_NODE_CLASS(TextureNode, TextureNode, "Texture");
DEFINE_NODE_CLASS(StaticMeshNode, StaticMeshNode, "Static Mesh");
DEFINE_NODE_CLASS(CubeMeshNode, CubeMeshNode, "Cube");
DEFINE_NODE_CLASS(HalfCubeMeshNode, HalfCubeMeshNode, "HalfCube");
DEFINE_NODE_CLASS(Material, Material, "Material");
DEFINE_NODE_CLASS(SolidMaterial, SolidMaterial, "Solid Material");
DEFINE_NODE_CLASS(CameraNode, CameraNode, "Camera");
DEFINE_NODE_CLASS(Drawable, Drawable, "Drawable");
DEFINE_NODE_CLASS(SceneNode, SceneNode, "Scene");

}  // namespace

void RegisterSceneNodes(NodeRegistry& registry) {
    // All nine classes go to the registry as one list, in this order.
    registry.Register({&NodeClass_TextureNode, &NodeClass_StaticMeshNode, &NodeClass_CubeMeshNode,
                       &NodeClass_HalfCubeMeshNode, &NodeClass_Material, &NodeClass_SolidMaterial,
                       &NodeClass_CameraNode, &NodeClass_Drawable, &NodeClass_SceneNode});
}

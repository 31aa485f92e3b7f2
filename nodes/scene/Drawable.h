// "Drawable": an object of a scene. A mesh drawn with a material, placed by
// move, rotate and scale (parent · T · R · S), optionally instanced, with
// child drawables that inherit its world matrix. The scene renders its
// drawables once per render stage; each drawable draws with its material's
// pass of that stage and then renders its children.
#pragma once

#include <cstdint>

#include "graph/ValueNode.h"
#include "nodes/scene/MeshNode.h"
#include "nodes/scene/Material.h"

struct GlobalValues;

class Drawable : public Node {
public:
    Drawable();

    // Draws this drawable and its subtree for one render stage (0 shadow,
    // 1 solid, 2 Z post-pass). `values` holds the parent's world matrix in
    // gWorld (identity at the top level); it is copied, never written.
    void Render(const GlobalValues& values, int passIndex);

    // Tells the dependents (OutputChanged) on every new connection or value.
    void HandleMessage(const Message& message) override;

    // The instance count a value of "Instances" stands for: truncated toward
    // zero, 0 for negative or non-numbers, at most what OpenGL can take.
    static uint32_t InstanceCount(float instances);

    TypedSlot<MeshNode> mesh;
    TypedSlot<Material> material;
    TypedSlot<Drawable> children;
    ValueSlot<kVec3> move;
    ValueSlot<kVec3> rotate;   // Euler angles, radians: Rz · Ry · Rx
    FloatSlot scale;           // base-2 logarithm of the uniform scale
    FloatSlot instances;
};

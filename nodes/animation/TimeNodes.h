// Time enters a graph through two float value nodes without inputs:
// "Global Time" follows the player's per-frame time event, "Scene Time" holds
// the local time of the clip being rendered (a scene pushes it in).
#pragma once

#include "graph/ValueNode.h"

class GlobalTimeNode : public StaticValueNode<kFloat> {
public:
    GlobalTimeNode();
    ~GlobalTimeNode() override;
    // The per-frame time handler.
    void OnGlobalTime(float time);
};

class SceneTimeNode : public StaticValueNode<kFloat> {
public:
    SceneTimeNode() = default;
};

#include "nodes/animation/TimeNodes.h"

#include "core/EngineEvents.h"
#include "graph/NodeRegistry.h"

namespace {

// The node's one entry in the per-frame time event: target the node,
// invoker its time handler. Built the same way on add and remove, so the
// two compare equal.
DelegateOf<float> FrameTimeDelegate(GlobalTimeNode* node) {
    return Delegate::ForMember<GlobalTimeNode, &GlobalTimeNode::OnGlobalTime, float>(node);
}

}  // namespace

GlobalTimeNode::GlobalTimeNode() { FrameTimeEvent().Add(FrameTimeDelegate(this)); }

GlobalTimeNode::~GlobalTimeNode() { FrameTimeEvent().Remove(FrameTimeDelegate(this)); }

void GlobalTimeNode::OnGlobalTime(float time) { SetValue(time); }


#include "tools/DocumentInspector.h"

#include "nodes/scene/TextureNode.h"

#include <typeinfo>

#include "core/EngineEvents.h"
#include "core/Logger.h"
#include "core/System.h"
#include "graph/Slot.h"
#include "graph/ValueNode.h"
#include "nodes/animation/TimeNodes.h"
#include "nodes/scene/MeshNode.h"
#include "shaders/Pass.h"

LoadOutcome DocumentInspector::Load(const std::string& path) {
    std::optional<std::string> text = System::ReadFile(path);
    if (!text) return LoadOutcome::Unreadable;
    document = LoadDocument(text->c_str(), &report);
    if (!report.parsed) return LoadOutcome::Unreadable;
    if (!document) {
        LOG_ERROR("DocumentInspector::Load", "%s has no \"Document\" node: the player has nothing to play.",
                  path.c_str());
        return LoadOutcome::NoDocument;
    }
    nodes.clear();
    document->CollectUpstream(nodes, true);
    return LoadOutcome::Loaded;
}

DocumentStats DocumentInspector::Stats() const { return DocumentStats{report.created, report.connected}; }

int DocumentInspector::ReportPasses() const {
    int failing = 0;
    for (const NodePtr& node : nodes) {
        auto* pass = dynamic_cast<Pass*>(node.get());
        if (!pass) continue;
        const PassState state = pass->GetState();
        if (state == PassState::Generated || state == PassState::Ready) continue;
        pass->ReportBuild();
        ++failing;
    }
    return failing;
}

ResourceCounts DocumentInspector::MakeResources() const {
    ResourceCounts counts;
    for (const NodePtr& node : nodes) {
        ResourceState state;
        if (auto* texture = dynamic_cast<TextureNode*>(node.get())) {
            texture->Evaluate();
            state = texture->GetState();
        } else if (auto* mesh = dynamic_cast<MeshNode*>(node.get())) {
            mesh->Evaluate();
            state = mesh->GetState();
        } else {
            continue;
        }
        if (state == ResourceState::Ready) ++counts.ready;
        if (state == ResourceState::Waiting) ++counts.waiting;
        if (state == ResourceState::Failed) ++counts.failed;
    }
    return counts;
}

NodePtr DocumentInspector::FindValueNode(const std::string& name) const {
    bool named = false;
    for (const NodePtr& node : nodes) {
        if (node->GetName() != name) continue;
        named = true;
        NodePtr resolved = node->Resolve();
        if (!resolved) continue;
        ValueType type = resolved->GetValueType();
        if (type == kFloat || type == kVec2 || type == kVec3 || type == kVec4) return resolved;
    }
    if (named) {
        LOG_ERROR("DocumentInspector::FindValueNode",
                  "Node \"%s\" is not a float or vector value node.", name.c_str());
    } else {
        LOG_ERROR("DocumentInspector::FindValueNode", "No node named \"%s\" in the document.", name.c_str());
    }
    return nullptr;
}

void DocumentInspector::ValueAt(const NodePtr& node, float time, std::vector<float>& components) {
    FrameTimeEvent().Fire(time);
    std::vector<NodePtr> upstream;
    node->CollectUpstream(upstream, true);
    for (const NodePtr& candidate : upstream) {
        const Node& upstreamNode = *candidate;
        if (typeid(upstreamNode) == typeid(SceneTimeNode)) {
            static_cast<SceneTimeNode&>(*candidate).SetValue(time);
        }
    }
    const float* value = static_cast<const float*>(node->GetValue());
    int count = FloatCount(node->GetValueType());
    components.assign(value, value + count);
}

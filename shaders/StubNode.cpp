#include "shaders/StubNode.h"

#include <algorithm>
#include <vector>

#include "core/Diagnostic.h"
#include "graph/NodeRegistry.h"

namespace {

const SlotName kSourceName = InternSlotName("Source");

// Float and vector parameters take stub nodes or value nodes, texture
// parameters only texture value nodes; the other types have no slot.
std::unique_ptr<Slot> MakeParameterSlot(Node* owner, const StubParam& param) {
    constexpr SlotOptions kParameter{.input = true, .named = true};
    return VisitValueType(param.type, [&](auto code) -> std::unique_ptr<Slot> {
        if constexpr (code() == kTexture) {
            return std::make_unique<ValueSlot<kTexture>>(owner, param.name, kParameter, 0.f, 1.f);
        } else if constexpr (code() != kMatrix && FloatCount(code()) > 0) {
            return std::make_unique<ValueStubSlot<code()>>(owner, param.name, kParameter, 0.f, 1.f);
        } else {
            return nullptr;
        }
    });
}

bool HasSlotClass(ValueType type) {
    return type == kTexture || (type != kMatrix && FloatCount(type) > 0);
}

}  // namespace

StubNode::StubNode() : source(this, kSourceName, {.named = true}, 0.f, 1.f) {}

StubNode::~StubNode() {
    parameterSlots.clear();
    slotsByParameterName.clear();
    ClearSlotRegistrations();
    metadata.reset();
}

Slot* StubNode::GetParameterSlot(const StubParam& param) const { return parameterSlots.at(&param).get(); }

void StubNode::Operate() {
    // What the analysis finds is about this stub.
    const DiagnosticContext aboutThis([this](Diagnostic& finding) {
        if (!finding.subject) finding.subject = this;
    });
    std::unique_ptr<StubMetadata> fresh = StubAnalyzer::FromText(source.Get().c_str());
    if (!fresh) return;

    // Decide every parameter's slot first: an old slot of the same name that
    // takes the parameter's type is kept (with its connection), otherwise a
    // new one is made. Making a slot may run message handlers, which then
    // still see the old, consistent state; the switch below posts nothing.
    const std::array<NodePtr, 8>& probes = ValueTypeProbes();
    std::vector<Slot*> chosen;
    std::vector<std::unique_ptr<Slot>> made;
    chosen.reserve(fresh->params.size());
    for (const StubParam& param : fresh->params) {
        Slot* slot = nullptr;
        if (HasSlotClass(param.type)) {
            auto old = slotsByParameterName.find(*param.name);
            if (old != slotsByParameterName.end() && old->second && old->second->AcceptsNode(probes[static_cast<size_t>(param.type)])) {
                slot = old->second;
                old->second = nullptr;  // a slot serves one parameter only
            } else {
                made.push_back(MakeParameterSlot(this, param));
                slot = made.back().get();
            }
        }
        chosen.push_back(slot);
    }

    ClearSlotRegistrations();
    std::map<const StubParam*, std::unique_ptr<Slot>> retired = std::move(parameterSlots);
    parameterSlots.clear();
    for (size_t i = 0; i < fresh->params.size(); ++i) {
        Slot* slot = chosen[i];
        std::unique_ptr<Slot> owned;
        if (slot) {
            auto mine = std::find_if(made.begin(), made.end(), [slot](const auto& s) { return s.get() == slot; });
            if (mine != made.end()) {
                owned = std::move(*mine);
            } else {
                for (auto& [param, old] : retired) {
                    if (old.get() == slot) {
                        owned = std::move(old);
                        break;
                    }
                }
            }
            RegisterSlot(slot, {.input = true, .named = true, .listed = true});
        }
        parameterSlots.emplace(&fresh->params[i], std::move(owned));
    }
    metadata = std::move(fresh);
    // The parameters that went away or changed to a type their slot refuses:
    // their slots go now, releasing what they hold.
    retired.clear();

    slotsByParameterName.clear();
    for (const auto& [param, slot] : parameterSlots) slotsByParameterName[*param->name] = slot.get();
}

void StubNode::HandleMessage(const Message& message) {
    switch (message.kind) {
        case SlotConnectionChanged:
            if (message.slot == &source) {
                clean = false;
                Evaluate();
            }
            NotifyDependents(ValueChanged);
            break;
        case ValueChanged:
            if (message.slot == &source) {
                clean = false;
                Evaluate();
                NotifyDependents(ValueChanged);
                break;
            }
            // A message queued before a text change may name a parameter slot
            // that is gone since; only the current slots are looked at.
            for (const auto& [param, slot] : parameterSlots) {
                if (slot.get() != message.slot) continue;
                NodePtr fed = slot->GetNode();
                NotifyDependents(dynamic_cast<StubNode*>(fed.get()) ? ValueChanged : OutputChanged);
                break;
            }
            break;
        case NameChanged:
            if (!message.node) {
                if (const NodePtr& held = source.GetHeldNode()) held->SetName(GetName());
            }
            break;
        default:
            break;
    }
}

void StubNode::CopyFrom(const Node& other) {
    const auto* from = dynamic_cast<const StubNode*>(&other);
    if (!from) return;
    const std::string text = from->source.Get();
    source.Default().SetValue(text);
    clean = false;
    if (from->metadata) SetName(from->metadata->name);
    Evaluate();
}

/*
 * Builds the document root, graph and properties nodes with their slot flags, and reads the tempo
 * from a document's properties node. A graph passes on name changes to its dependents, at most
 * once per wave.
 */
#include "graph/Document.h"

#include "graph/MessageQueue.h"
#include "graph/NodeRegistry.h"
#include "graph/ValueNode.h"

#include <typeinfo>

namespace {
const SlotName kGraphs = InternSlotName("graphs");
const SlotName kMovie = InternSlotName("movie");
const SlotName kProperties = InternSlotName("properties");
const SlotName kNodes = InternSlotName("nodes");
const SlotName kBpm = InternSlotName("BPM");
}  // namespace

Document::Document()
    : graphs(this, kGraphs, {.multi = true, .input = true, .named = true, .listed = true}),
      movie(this, kMovie, {.input = true, .named = true, .listed = true}),
      properties(this, kProperties, {.input = true, .named = true, .listed = true}) {}

Graph::Graph() : nodes(this, kNodes, {.multi = true, .input = true, .named = true, .listed = true}) {}

void Graph::HandleMessage(const Message& message) {
    if (message.kind != NameChanged) return;
    // Once per wave, like the generic kinds, so graphs that hold each other
    // do not pass the name change back and forth.
    MessageQueue& queue = MessageQueue::Get();
    if (!queue.BeginRelay(this, NameChanged, true)) return;
    NotifyDependents(NameChanged);
    queue.EndRelay();
}

// A properties slot that is empty or holds another node type gives 0. A BPM of 135 gives 135,
// while -5 or NaN gives 0.
float DocumentTempo(const Document& document) {
    auto properties = std::dynamic_pointer_cast<PropertiesNode>(document.properties.GetNode());
    if (!properties) return 0.0f;
    const float bpm = properties->bpm.Get();
    return PropertiesNode::IsUsableTempo(bpm) ? bpm : 0.0f;
}

// Only a connected node whose dynamic type is not the plain float constant counts as computed. An
// empty or default BPM does not.
bool TempoIsComputed(const Document& document) {
    auto properties = std::dynamic_pointer_cast<PropertiesNode>(document.properties.GetNode());
    if (!properties || properties->bpm.IsDefault()) return false;
    const NodePtr source = properties->bpm.GetNode();
    if (!source) return false;
    // Taking a reference makes typeid report the held node's dynamic type rather than the
    // pointer's type.
    const Node& held = *source;
    return typeid(held) != typeid(StaticValueNode<kFloat>);
}

// The BPM starts at kDefaultBpm (135), and that is what a document without its own BPM plays at.
PropertiesNode::PropertiesNode() : bpm(this, kBpm, {.input = true, .named = true}, 60, 160) {
    bpm.SetDefault(kDefaultBpm);
}


// The shape of a loaded document: the Document root (graphs, movie,
// properties), Graph nodes that group a document's nodes, and the Properties
// node that carries the tempo ("BPM", 135 unless the document says otherwise).
#pragma once

#include "graph/Slot.h"
#include "graph/ValueNode.h"
// The "movie" slot accepts movie nodes, which live in the timeline layer above
// the graph; this is the one place the graph reaches up to it. The class must
// be complete here: every file that uses a Document instantiates the slot.
#include "timeline/MovieNode.h"

class Graph;
class PropertiesNode;

class Document : public Node {
public:
    Document();
    TypedSlot<Graph> graphs;
    TypedSlot<MovieNode> movie;
    TypedSlot<PropertiesNode> properties;
};

class Graph : public Node {
public:
    Graph();
    void HandleMessage(const Message& message) override;
    Slot nodes;
};

class PropertiesNode : public Node {
public:
    static constexpr float kDefaultBpm = 135.0f;
    PropertiesNode();
    ValueSlot<kFloat> bpm;
};

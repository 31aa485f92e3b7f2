// The shape of a loaded document: the Document root (graphs, movie,
// properties), Graph nodes that group a document's nodes, and the Properties
// node that carries the tempo ("BPM", 135 unless the document says otherwise).
#pragma once

#include "graph/Slot.h"
#include "graph/ValueNode.h"

class Graph;
class PropertiesNode;

// What a document's "movie" slot holds: the timeline layer's movie node
// (timeline/MovieNode.h) derives from it, so the graph can type the slot
// without knowing the timeline.
class MovieBase : public Node {
public:
    // The movie's length in time units.
    virtual float GetLength() const = 0;
};

class Document : public Node {
public:
    Document();
    TypedSlot<Graph> graphs;
    TypedSlot<MovieBase> movie;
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

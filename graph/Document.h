// The shape of a loaded document: the Document root (graphs, movie,
// properties), Graph nodes that group a document's nodes, and the Properties
// node that carries the tempo ("BPM", 135 unless the document says otherwise).
#pragma once

#include <cmath>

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

    // Whether time passes at `bpm`: a tempo that is zero, negative or not a
    // finite number would stop, reverse or break the clock.
    static bool IsUsableTempo(float bpm) { return bpm > 0.0f && std::isfinite(bpm); }
};

// The tempo of the document in beats per minute: its properties node's BPM
// when time passes at it, else 0 (no properties node, or an unusable tempo).
// Each caller says what it does instead; most play at kDefaultBpm.
float DocumentTempo(const Document& document);
// Whether the document's tempo is computed by a node connected to its "BPM"
// (a spline, arithmetic) rather than a constant, which the loader judges
// (and tells an author about) as it loads.
bool TempoIsComputed(const Document& document);

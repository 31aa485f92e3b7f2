// The document loader: turns the JSON text of a ".lumo" file into a
// connected node graph and returns its Document node.
//
// It works in two passes over the "nodes" array: the first creates every
// node and reads its own data (names, positions, values and payloads), the
// second makes the connections and sets slot defaults, so connections may
// refer to nodes that come later in the file. Nothing of the JSON survives
// the load; the document keeps its nodes alive through its slots.
//
// Every problem in a document is a finding (core/Diagnostic.h) placed at the
// member concerned, with its node, and logged as one error line that names
// the node id and the member; the load goes on where it can. Connections
// that would close a dependency cycle are refused before any is made.
//
// Loading needs no OpenGL context: texture and mesh nodes receive their data
// in memory and make their OpenGL objects when first evaluated. RapidJSON
// stays inside the loader's sources.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "graph/Document.h"

// Where a node of the document was written: for findings made after the
// load (a pass that does not compile) to name the node and its line.
struct NodePlace {
    const Node* node = nullptr;
    int id = 0;
    int line = 0;    // 1-based, of the node's entry
    int column = 0;
    // Of a Stub node's "source", where findings about its text are placed
    // (0: none).
    int textLine = 0;
    int textColumn = 0;
};

struct LoadReport {
    bool parsed = false;    // the text was valid JSON
    size_t created = 0;     // nodes created in the first pass
    size_t connected = 0;   // connections the slots accepted
    // Set by the caller to have `places` filled (tools; the player needs none).
    bool keepPlaces = false;
    std::vector<NodePlace> places;  // every node the load made, in entry order
};

// Loads a document from zero-terminated JSON text. Empty when the text holds
// no "Document" node (or cannot be parsed).
std::shared_ptr<Document> LoadDocument(const char* text, LoadReport* report = nullptr);

// Loads a document the way the player does and answers an author's
// questions about it: how big it is, and what a value node delivers at a
// given time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "graph/Document.h"
#include "loader/JSONDeserializer.h"

enum class LoadOutcome { Loaded, NoDocument, Unreadable };

struct DocumentStats {
    size_t nodes = 0;        // nodes the file creates
    size_t connections = 0;  // connections its slots accepted
};

class DocumentInspector {
public:
    LoadOutcome Load(const std::string& path);
    DocumentStats Stats() const;
    // Has every "Pass" of the loaded document that cannot draw as the
    // document stands (waiting for a stub, an incomplete stub graph, a build
    // that failed) log the messages of its build; returns how many there
    // are. Loading builds a pass at each connection to its stubs, silently:
    // this judges the whole document.
    int ReportPasses() const;
    // The value node named `name` (a ghost counts as the node it stands
    // for); logs an error and returns null when there is none.
    NodePtr FindValueNode(const std::string& name) const;
    // Sets the global time and every scene time upstream of `node` to
    // `time`, then reads the node's value as floats.
    static void ValueAt(const NodePtr& node, float time, std::vector<float>& components);

    const std::shared_ptr<Document>& GetDocument() const { return document; }
    // Every node of the loaded document, dependencies first.
    const std::vector<NodePtr>& Nodes() const { return nodes; }

private:
    std::shared_ptr<Document> document;
    LoadReport report;
    std::vector<NodePtr> nodes;  // every node of the document, dependencies first
};

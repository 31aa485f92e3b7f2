// Where the nodes of a loaded document were written, for the findings made
// after the load (a pass that does not compile, a texture larger than
// OpenGL holds): a finding about one of its nodes (its subject) is completed
// with the node's id, name, class and place; one about a stub of the library
// with the stub's file and the line of it.
//
//   LoadReport report;
//   report.keepPlaces = true;
//   std::shared_ptr<Document> document = LoadDocument(text, &report);
//   FindingPlaces places(report.places);
//   DiagnosticContext placed([&](Diagnostic& finding) { places.Complete(finding); });
#pragma once

#include <unordered_map>
#include <vector>

#include "core/Diagnostic.h"
#include "loader/JSONDeserializer.h"

class FindingPlaces {
public:
    FindingPlaces() = default;
    explicit FindingPlaces(const std::vector<NodePlace>& places);

    // Fills in what `finding` lacks; one with a node or a file is left as it is.
    void Complete(Diagnostic& finding) const;
    // The place of `node`, or null when it is none of the document's.
    const NodePlace* Find(const Node* node) const;

private:
    std::unordered_map<const Node*, NodePlace> places;
};

#include "startup/FindingPlaces.h"

#include "graph/Node.h"
#include "graph/NodeRegistry.h"
#include "shaders/StubLibrary.h"

FindingPlaces::FindingPlaces(const std::vector<NodePlace>& list) {
    for (const NodePlace& place : list) places[place.node] = place;
}

const NodePlace* FindingPlaces::Find(const Node* node) const {
    const auto found = places.find(node);
    return found == places.end() ? nullptr : &found->second;
}

void FindingPlaces::Complete(Diagnostic& finding) const {
    if (finding.hasNode || !finding.file.empty()) return;
    if (finding.subject) {
        const auto* node = static_cast<const Node*>(finding.subject);
        if (const NodePlace* place = Find(node)) {
            finding.hasNode = true;
            finding.node.id = place->id;
            finding.node.name = node->GetName();
            const NodeClass* record = NodeRegistry::Get().FindByType(*node);
            finding.node.className = record ? record->displayName : std::string();
            // What is found about a Stub node is about its text.
            finding.line = place->textLine > 0 ? place->textLine : place->line;
            finding.column = place->textLine > 0 ? place->textColumn : place->column;
            return;
        }
    }
    // A stub of no document node: a material's or a built-in pass's copy of
    // a library stub, whose text is the library file's.
    if (TheStubLibrary != nullptr) TheStubLibrary->PlaceInFile(finding);
}

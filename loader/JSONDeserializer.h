// The document loader: turns the JSON text of a ".lumo" file into a
// connected node graph and returns its Document node.
//
// It works in two passes over the "nodes" array: the first creates every
// node and reads its own data (names, positions, values and payloads), the
// second makes the connections and sets slot defaults, so connections may
// refer to nodes that come later in the file. Nothing of the JSON survives
// the load; the document keeps its nodes alive through its slots.
//
// Every problem in a document is logged as one error line that names the
// node id and the member, and the load goes on where it can. Connections
// that would close a dependency cycle are refused before any is made.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "graph/Document.h"
#include "graph/ValueNode.h"

class FloatSplineNode;
class StaticMeshNode;
class TextureNode;
class StubNode;

struct LoadReport {
    bool parsed = false;    // the text was valid JSON
    size_t created = 0;     // nodes created in the first pass
    size_t connected = 0;   // connections the slots accepted
};

// Loads a document from zero-terminated JSON text. Empty when the text holds
// no "Document" node (or cannot be parsed).
std::shared_ptr<Document> LoadDocument(const char* text, LoadReport* report = nullptr);

class JSONDeserializer {
public:
    explicit JSONDeserializer(const char* text);
    const std::shared_ptr<Document>& GetDocument() const { return document; }
    const LoadReport& GetReport() const { return report; }

private:
    using Value = rapidjson::Value;

    void CreateNode(const Value& object, size_t index);
    void ConnectSlots(const Value& object, size_t index);
    void ConnectSlot(size_t index, Node& node, const char* slotName, const Value& slotObject);
    void ReadDefault(int id, const char* slotName, Slot& slot, const Value& slotObject);
    void FindCycles(const Value& nodes);

    void DeserializeSpline(const Value& object, FloatSplineNode& spline);
    void DeserializeStub(const Value& object, StubNode& stub);
    // In JSONDeserializerPayloads.cpp.
    void DeserializeTextureNode(const Value& object, TextureNode& node);
    void DeserializeMesh(const Value& object, StaticMeshNode& mesh);

    // The node an id of a "connect" member names, or null (reported).
    NodePtr ConnectedNode(int ownerId, const char* slotName, const Value& id);
    // Reads a vector object of 2 to 4 components into `out`; false when a
    // component is missing or not a number.
    static bool ReadVector(const Value& object, int components, float* out);

    std::unordered_map<int32_t, NodePtr> nodesById;
    std::unordered_set<int32_t> skippedIds;  // ids of nodes whose class is unknown
    // Connections that would close a cycle: node entry, slot name, connected id.
    std::set<std::tuple<size_t, std::string, int32_t>> refused;
    std::shared_ptr<Document> document;
    LoadReport report;
    int32_t currentId = 0;  // the id of the node entry being read, for messages
};

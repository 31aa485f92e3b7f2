// The registry of node classes: display names ("Float", "Float Spline") and
// run-time class identities map to one registration record per class, whose
// Create makes a new, owned node. Each layer defines the records of its
// classes (DEFINE_NODE_CLASS) and registers them in a function of its own
// (RegisterGraphNodes below, RegisterSceneNodes, …) that the engine start-up
// calls, so nothing depends on the order of static initialisers.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "graph/Node.h"

class NodeClass {
public:
    NodeClass(std::string name, std::type_index classType) : displayName(std::move(name)), type(classType) {}
    virtual NodePtr Create() const = 0;
    std::string displayName;
    std::type_index type;

protected:
    ~NodeClass() = default;
};

class NodeRegistry {
public:
    static NodeRegistry& Get();
    // Adds a record; registering the same record again does nothing.
    void Register(const NodeClass& record);
    void Register(std::initializer_list<const NodeClass*> records) {
        for (const NodeClass* record : records) Register(*record);
    }
    const NodeClass* FindByName(std::string_view displayName) const;
    // The record of the node's dynamic class, or null (ghosts have none).
    const NodeClass* FindByType(const Node& node) const;
    // Every registered display name, sorted.
    std::vector<std::string> DisplayNames() const;

private:
    NodeRegistry() = default;
    // Looked up by string_view without making a string of it.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    std::unordered_map<std::string, const NodeClass*, NameHash, std::equal_to<>> byName;
    std::unordered_map<std::type_index, const NodeClass*> byType;
};

template <class T>
class NodeClassOf final : public NodeClass {
public:
    explicit NodeClassOf(const char* name) : NodeClass(name, std::type_index(typeid(T))) {}
    NodePtr Create() const override { return std::make_shared<T>(); }
};

// Defines the record NodeClass_<Record> for class `Class` under a display
// name; the layer's registration function passes it to Register.
#define DEFINE_NODE_CLASS(Record, Class, DisplayName) const NodeClassOf<Class> NodeClass_##Record(DisplayName)

// The graph layer's own classes: "Graph", "Properties", "Document" and the
// constant value nodes "Float" … "Vec4" (not "Texture": its owning node is
// in the scene layer).
void RegisterGraphNodes(NodeRegistry& registry);

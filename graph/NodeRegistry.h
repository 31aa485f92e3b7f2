// The registry of node classes: display names ("Float", "Float Spline") and
// run-time class identities map to one registration record per class, whose
// Create makes a new, owned node. Classes register from a static
// initializer beside them (REGISTER_NODE_CLASS).
#pragma once

#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "graph/Node.h"

class NodeClass {
public:
    explicit NodeClass(std::string name) : displayName(std::move(name)) {}
    virtual NodePtr Create() const = 0;
    std::string displayName;

protected:
    ~NodeClass() = default;
};

class NodeRegistry {
public:
    static NodeRegistry& Get();
    void Register(const NodeClass* record, std::type_index type);
    const NodeClass* FindByName(std::string_view displayName) const;
    // The record of the node's dynamic class, or null (ghosts have none).
    const NodeClass* FindByType(const Node& node) const;
    // Every registered display name, sorted.
    std::vector<std::string> DisplayNames() const;

private:
    NodeRegistry() = default;
    std::unordered_map<std::string, const NodeClass*> byName;
    std::unordered_map<std::type_index, const NodeClass*> byType;
};

template <class T>
class NodeClassOf final : public NodeClass {
public:
    explicit NodeClassOf(const char* name) : NodeClass(name) {
        NodeRegistry::Get().Register(this, std::type_index(typeid(T)));
    }
    NodePtr Create() const override { return std::make_shared<T>(); }
};

// Defines the record NodeClass_<Record> for class `Class` under a display name.
#define REGISTER_NODE_CLASS(Record, Class, DisplayName) \
    NodeClassOf<Class> NodeClass_##Record(DisplayName)

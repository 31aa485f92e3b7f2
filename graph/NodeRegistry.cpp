/*
 * Maps display names and dynamic class identities to registration records, which it keeps by
 * pointer, so each record must outlive the registry. A second record under a name or class already
 * taken replaces the first in that map.
 */
#include "graph/NodeRegistry.h"

#include <algorithm>

NodeRegistry& NodeRegistry::Get() {
    // Made on first use and never deleted, so it is still usable while static objects are being
    // destroyed.
    static NodeRegistry* registry = new NodeRegistry();
    return *registry;
}

void NodeRegistry::Register(const NodeClass& record) {
    byName[record.displayName] = &record;
    byType.insert_or_assign(record.type, &record);
}

const NodeClass* NodeRegistry::FindByName(std::string_view displayName) const {
    auto found = byName.find(displayName);
    return found == byName.end() ? nullptr : found->second;
}

const NodeClass* NodeRegistry::FindByType(const Node& node) const {
    auto found = byType.find(std::type_index(typeid(node)));
    return found == byType.end() ? nullptr : found->second;
}

std::vector<std::string> NodeRegistry::DisplayNames() const {
    std::vector<std::string> names;
    for (const auto& [name, record] : byName) names.push_back(name);
    // Sorted because unordered_map iteration order is unspecified.
    std::sort(names.begin(), names.end());
    return names;
}

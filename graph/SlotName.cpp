#include "graph/SlotName.h"

#include <unordered_map>

SlotName InternSlotName(std::string_view text) {
    // Constructed on first use: static initializers of every node file call this.
    static auto* names = new std::unordered_map<std::string, SlotName>();
    auto found = names->find(std::string(text));
    if (found != names->end()) return found->second;
    SlotName name = std::make_shared<const std::string>(text);
    names->emplace(std::string(text), name);
    return name;
}

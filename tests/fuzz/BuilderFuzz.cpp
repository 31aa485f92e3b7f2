// The shader builder on a small graph of fuzzed stubs: GLSL text (not
// compiled) or a failed build with its messages, never a crash.
//
// The input is up to eight stub texts separated by lines "%%", then, after
// one more "%%" line, one byte per stub parameter saying what feeds it, in
// the order stubs and parameters come: byte % (2 + later stubs) is 0 for a
// value node of the parameter's type, 1 for nothing, 2 + k for the k-th stub
// after the parameter's own (a stub feeds only earlier ones, so the graph
// has no cycle, as the loader ensures for documents). The first stub is the
// library's "uber", the second the vertex and the third the fragment stub
// (fewer stubs take more than one role).
#include <memory>
#include <string>
#include <vector>

#include "graph/ValueNode.h"
#include "shaders/ShaderBuilder.h"
#include "shaders/StubNode.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

constexpr size_t kMaxStubs = 8;
constexpr std::string_view kSeparator = "\n%%\n";

NodePtr MakeValueNode(ValueType type) {
    switch (type) {
        case kFloat:
            return std::make_shared<StaticValueNode<kFloat>>();
        case kVec2:
            return std::make_shared<StaticValueNode<kVec2>>();
        case kVec3:
            return std::make_shared<StaticValueNode<kVec3>>();
        case kVec4:
            return std::make_shared<StaticValueNode<kVec4>>();
        case kTexture:
            return std::make_shared<StaticValueNode<kTexture>>();
        default:
            return nullptr;
    }
}

}  // namespace

LUMO_FUZZ_TARGET(builder) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> sections;
    size_t start = 0;
    for (size_t found; (found = input.find(kSeparator, start)) != std::string_view::npos && sections.size() <= kMaxStubs;
         start = found + kSeparator.size())
        sections.push_back(input.substr(start, found - start));
    const std::string_view wiring = input.substr(start);
    if (sections.empty()) {
        sections.push_back(wiring);  // one stub in every role, its parameters fed by value nodes
    }
    if (sections.size() > kMaxStubs) sections.resize(kMaxStubs);

    std::vector<std::shared_ptr<StubNode>> stubs;
    for (std::string_view text : sections) {
        auto stub = std::make_shared<StubNode>();
        stub->SetText(std::string(text));
        stubs.push_back(std::move(stub));
    }
    std::vector<NodePtr> values;  // kept alive beside the slots that hold them
    size_t choice = 0;
    for (size_t i = 0; i < stubs.size(); ++i) {
        const StubMetadata* metadata = stubs[i]->GetMetadata();
        if (!metadata) continue;
        for (const auto& [param, slot] : stubs[i]->GetParameterSlots()) {
            if (!slot) continue;
            const size_t later = stubs.size() - i - 1;
            const uint8_t byte = sections.size() > 1 && choice < wiring.size() ? static_cast<uint8_t>(wiring[choice]) : 0;
            ++choice;
            const size_t pick = byte % (2 + later);
            if (pick == 0) {
                if (NodePtr value = MakeValueNode(param->type)) {
                    slot->Connect(value);
                    values.push_back(value);
                }
            } else if (pick == 1) {
                slot->DisconnectAll(true);
            } else {
                slot->Connect(stubs[i + pick - 1]);
            }
        }
    }

    const std::shared_ptr<StubNode>& uber = stubs[0];
    const std::shared_ptr<StubNode>& vertex = stubs[std::min<size_t>(1, stubs.size() - 1)];
    const std::shared_ptr<StubNode>& fragment = stubs[std::min<size_t>(2, stubs.size() - 1)];
    const StubLookup lookup = [&](const std::string& name) { return name == "uber" ? uber : nullptr; };
    std::shared_ptr<ShaderSource> first = ShaderBuilder::FromStubs(vertex, fragment, lookup);
    if (!first) __builtin_trap();
    if (first->outcome == ShaderBuildOutcome::Complete &&
        (first->vertexSource.find("void main()") == std::string::npos ||
         first->fragmentSource.find("void main()") == std::string::npos))
        __builtin_trap();
    // The same graph gives the same texts.
    std::shared_ptr<ShaderSource> second = ShaderBuilder::FromStubs(vertex, fragment, lookup);
    if (!second || second->vertexSource != first->vertexSource || second->fragmentSource != first->fragmentSource ||
        second->outcome != first->outcome)
        __builtin_trap();
    return 0;
}

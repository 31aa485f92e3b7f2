#include "loader/JSONDeserializer.h"

#include <rapidjson/document.h>
#include <rapidjson/reader.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/Logger.h"
#include "nodes/scene/TextureNode.h"
#include "graph/Ghost.h"
#include "graph/NodeRegistry.h"
#include "graph/ValueNode.h"
#include "loader/EnumMapper.h"
#include "nodes/animation/FloatSplineNode.h"
#include "nodes/scene/StaticMeshNode.h"
#include "shaders/StubNode.h"

// The payload readers of "Texture" and "Static Mesh" nodes, in
// JSONDeserializerPayloads.cpp (declared here rather than in a header, which
// would carry RapidJSON's types out of the loader).
void DeserializeTexturePayload(const rapidjson::Value& object, int id, TextureNode& node);
void DeserializeMeshPayload(const rapidjson::Value& object, int id, StaticMeshNode& mesh);

namespace {

const char* const kVectorMembers[] = {"x", "y", "z", "w"};

// What the "default" of a value slot of the type must be, as the message
// about one that is not says it: "a number", "a vector object with x, y", ….
std::string DefaultShape(ValueType type) {
    if (type == kString) return "a string";
    const int count = FloatCount(type);
    if (count == 1) return "a number";
    std::string shape = "a vector object with x";
    for (int i = 1; i < count; ++i) shape = shape + ", " + kVectorMembers[i];
    return shape;
}

// JSON numbers are doubles; floats take them saturated, so an absurd value
// becomes an infinity instead of an undefined conversion.
float ToFloat(double value) {
    if (std::isnan(value)) return static_cast<float>(value);
    if (value > FLT_MAX) return INFINITY;
    if (value < -FLT_MAX) return -INFINITY;
    return static_cast<float>(value);
}

// The first member of each name of `names`, found in one pass over `object`
// (null where there is none): an entry's members are read once, not once
// per name sought. Lengths and then first characters settle most members
// before their text is compared.
template <size_t N>
std::array<const rapidjson::Value*, N> Members(const rapidjson::Value& object,
                                               const std::array<std::string_view, N>& names) {
    std::array<const rapidjson::Value*, N> found{};
    size_t missing = N;
    for (auto member = object.MemberBegin(); missing != 0 && member != object.MemberEnd(); ++member) {
        const size_t length = member->name.GetStringLength();
        const char* text = member->name.GetString();
        for (size_t i = 0; i < N; ++i) {
            if (!found[i] && names[i].size() == length && (length == 0 || text[0] == names[i][0]) &&
                std::memcmp(text, names[i].data(), length) == 0) {
                found[i] = &member->value;
                --missing;
                break;
            }
        }
    }
    return found;
}

// The first member of `object` called `name`, or null.
const rapidjson::Value* Member(const rapidjson::Value& object, std::string_view name) {
    return Members(object, std::array<std::string_view, 1>{name})[0];
}

const char* NameOf(const Node& node) { return node.GetName().c_str(); }

template <ValueType N>
void SetVectorDefault(Slot& slot, const float* v) {
    auto& target = static_cast<ValueSlot<N>&>(slot);
    if constexpr (N == kVec2) target.SetDefault(Vec2{v[0], v[1]});
    if constexpr (N == kVec3) target.SetDefault(Vec3{v[0], v[1], v[2]});
    if constexpr (N == kVec4) target.SetDefault(Vec4{v[0], v[1], v[2], v[3]});
}

// Passes the parser's events on to a document while the nesting stays
// within kMaxDepth, and stops the parse beyond it.
class DepthLimitedHandler {
public:
    static constexpr int kMaxDepth = 64;
    using Ch = char;

    explicit DepthLimitedHandler(rapidjson::Document& target) : document(target) {}
    bool Null() { return document.Null(); }
    bool Bool(bool b) { return document.Bool(b); }
    bool Int(int i) { return document.Int(i); }
    bool Uint(unsigned i) { return document.Uint(i); }
    bool Int64(int64_t i) { return document.Int64(i); }
    bool Uint64(uint64_t i) { return document.Uint64(i); }
    bool Double(double d) { return document.Double(d); }
    bool RawNumber(const Ch* str, rapidjson::SizeType length, bool copy) { return document.RawNumber(str, length, copy); }
    bool String(const Ch* str, rapidjson::SizeType length, bool copy) { return document.String(str, length, copy); }
    bool Key(const Ch* str, rapidjson::SizeType length, bool copy) { return document.Key(str, length, copy); }
    bool StartObject() { return ++depth <= kMaxDepth && document.StartObject(); }
    bool EndObject(rapidjson::SizeType members) {
        --depth;
        return document.EndObject(members);
    }
    bool StartArray() { return ++depth <= kMaxDepth && document.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) {
        --depth;
        return document.EndArray(elements);
    }

private:
    rapidjson::Document& document;
    int depth = 0;
};

// Parses zero-terminated `text` in place into `json` with RapidJSON's
// recursive parser, a good deal faster than its iterative one, as long as the
// nesting is shallow enough for the stack (documents nest a few levels).
// False, with `text` partly overwritten, when it is deeper or not valid JSON.
bool ParseShallow(char* text, rapidjson::Document& json) {
    bool parsed = false;
    auto generate = [&](rapidjson::Document& document) {
        DepthLimitedHandler handler(document);
        rapidjson::InsituStringStream stream(text);
        rapidjson::Reader reader;
        parsed = !reader.Parse<rapidjson::kParseInsituFlag>(stream, handler).IsError();
        return parsed;
    };
    json.Populate(generate);
    return parsed;
}

// Node ids to their place in the loader's node list. Documents number their
// nodes upwards from a small number, so ids from 0 to a few times the entry
// count are looked up in a plain array; any other id in a hash map.
class IdTable {
public:
    static constexpr uint32_t kMissing = UINT32_MAX;

    void Reserve(size_t entries) {
        directLimit = entries * 4 + 64;
        direct.reserve(entries + 64);
    }
    // The index of `id`, or kMissing.
    uint32_t Find(int32_t id) const {
        if (IsDirect(id)) return static_cast<size_t>(id) < direct.size() ? direct[static_cast<size_t>(id)] : kMissing;
        auto found = others.find(id);
        return found == others.end() ? kMissing : found->second;
    }
    // Gives `id` the index `index` unless it has one; returns the index it has.
    uint32_t Insert(int32_t id, uint32_t index) {
        if (!IsDirect(id)) return others.emplace(id, index).first->second;
        const auto at = static_cast<size_t>(id);
        if (at >= direct.size()) direct.resize(at + 1, kMissing);
        if (direct[at] == kMissing) direct[at] = index;
        return direct[at];
    }

private:
    bool IsDirect(int32_t id) const { return id >= 0 && static_cast<size_t>(id) < directLimit; }

    size_t directLimit = 0;
    std::vector<uint32_t> direct;
    std::unordered_map<int32_t, uint32_t> others;
};

// Reads one document in the two passes described in the header.
class JSONDeserializer {
public:
    explicit JSONDeserializer(const char* text);
    const std::shared_ptr<Document>& GetDocument() const { return document; }
    const LoadReport& GetReport() const { return report; }

private:
    using Value = rapidjson::Value;

    void CreateNode(const Value& object, size_t index);
    void ConnectSlots(const Value& object, size_t index);
    // `slotName` is zero-terminated.
    void ConnectSlot(size_t index, Node& node, std::string_view slotName, const Value& slotObject);
    // `value` is the slot's member "default", possibly null.
    void ReadDefault(int id, const char* slotName, Slot& slot, const Value* value);
    // Notes the connections entry `entry` (node id `id`) asks for, for the
    // cycle search: `slots` is its member "slots" (possibly null), `made`
    // the node the entry made, or null.
    void NoteConnections(const Value* slots, size_t entry, int32_t id, const Node* made);
    void FindCycles();

    void DeserializeSpline(const Value& object, FloatSplineNode& spline);
    void DeserializeStub(const Value& object, StubNode& stub);

    // The node an id of a "connect" member names, or null (reported). The
    // pointer stays good for the whole load.
    const NodePtr* ConnectedNode(int ownerId, const char* slotName, const Value& id);
    // Reads a vector object of 2 to 4 components into `out`; false when a
    // component is missing or not a number.
    static bool ReadVector(const Value& object, int components, float* out);

    // The node of an id; a later entry with the same id replaces the node.
    NodePtr* FindNode(int32_t id) {
        const uint32_t index = indexById.Find(id);
        return index == IdTable::kMissing ? nullptr : &nodes[index];
    }

    // Every created node once, in the order of first creation of its id,
    // and the index of each id in that list.
    std::vector<NodePtr> nodes;
    std::vector<int32_t> nodeIds;
    IdTable indexById;
    std::unordered_set<int32_t> skippedIds;  // ids of nodes whose class is unknown
    // Connections that would close a cycle: node entry, slot name, connected id.
    std::set<std::tuple<size_t, std::string, int32_t>> refused;
    std::shared_ptr<Document> document;
    LoadReport report;
    int32_t currentId = 0;  // the id of the node entry being read, for messages

    // The connections the entries ask for, in document order, noted while
    // the nodes are made so the cycle search need not read the document
    // again. Whether the owner has the slot counts for the node that holds
    // the id once every entry is read: `hasSlot` was found on the node the
    // entry made, and where a later entry with the same id replaced it, the
    // search looks again.
    struct IntendedConnection {
        uint32_t entry;
        int32_t from;
        int32_t to;
        bool hasSlot;
        std::string_view slot;  // zero-terminated
    };
    std::vector<IntendedConnection> intended;
    std::vector<uint32_t> madeBy;  // the entry that made each node of `nodes`
    std::vector<int32_t> entryIds;  // the ids of the entries that have one, in order
};

}  // namespace

std::shared_ptr<Document> LoadDocument(const char* text, LoadReport* report) {
    std::shared_ptr<Document> document;
    {
        JSONDeserializer deserializer(text ? text : "");
        document = deserializer.GetDocument();
        if (report) *report = deserializer.GetReport();
    }
    return document;
}

JSONDeserializer::JSONDeserializer(const char* text) {
    // Parsed in place, in a copy of the text: the document's strings point
    // into the copy instead of being copied once more.
    const size_t length = std::strlen(text);
    std::vector<char> buffer(text, text + length + 1);
    rapidjson::Document json;
    if (!ParseShallow(buffer.data(), json)) {
        // Nested too deeply for the recursive parser, or not valid JSON: the
        // iterative parser reads any depth in constant stack and reports
        // the first error.
        std::copy(text, text + length + 1, buffer.begin());
        json.ParseInsitu<rapidjson::kParseIterativeFlag>(buffer.data());
    }
    if (json.HasParseError()) {
        LOG_ERROR("JSONDeserializer::JSONDeserializer", "Document is not valid JSON: %s (at byte %zu)",
                  rapidjson::GetParseError_En(json.GetParseError()), json.GetErrorOffset());
        return;
    }
    report.parsed = true;
    const Value* entries = json.IsObject() ? Member(json, "nodes") : nullptr;
    if (!entries || !entries->IsArray()) {
        LOG_ERROR("JSONDeserializer::JSONDeserializer", "Document has no \"nodes\" array; nothing is loaded.");
        return;
    }
    LOG_INFO("JSONDeserializer::JSONDeserializer", "Loading nodes...");
    indexById.Reserve(entries->Size());
    nodes.reserve(entries->Size());
    nodeIds.reserve(entries->Size());
    madeBy.reserve(entries->Size());
    for (rapidjson::SizeType i = 0; i < entries->Size(); ++i) CreateNode((*entries)[i], i);
    FindCycles();
    LOG_INFO("JSONDeserializer::JSONDeserializer", "Loading connections...");
    for (rapidjson::SizeType i = 0; i < entries->Size(); ++i) ConnectSlots((*entries)[i], i);
    LOG_INFO("JSONDeserializer::JSONDeserializer", "Loading done.");
}

void JSONDeserializer::CreateNode(const Value& object, size_t index) {
    if (!object.IsObject()) {
        LOG_ERROR("JSONDeserializer::CreateNode", "Node entry %zu is not an object; skipped.", index);
        return;
    }
    static constexpr std::array<std::string_view, 6> kEntryMembers = {"node",     "id",    "name",
                                                                      "position", "value", "slots"};
    const auto [className, idValue, nameValue, position, value, slots] = Members(object, kEntryMembers);
    if (!idValue || !idValue->IsInt()) {
        LOG_ERROR("JSONDeserializer::CreateNode",
                  "Node entry %zu: member \"id\" is missing or not a 32-bit integer; skipped.", index);
        return;
    }
    const int32_t id = idValue->GetInt();
    currentId = id;
    entryIds.push_back(id);
    if (!className || !className->IsString()) {
        LOG_ERROR("JSONDeserializer::CreateNode", "Node %d: member \"node\" is missing or not a string; skipped.",
                  id);
        skippedIds.insert(id);
        NoteConnections(slots, index, id, nullptr);
        return;
    }

    NodePtr node;
    if (std::string_view(className->GetString(), className->GetStringLength()) == "ghost") {
        node = std::make_shared<Ghost>();
    } else if (const NodeClass* record = NodeRegistry::Get().FindByName(
                   std::string_view(className->GetString(), className->GetStringLength()))) {
        node = record->Create();
    } else {
        LOG_ERROR("JSONDeserializer::CreateNode", "Node %d: unknown class \"%s\" in member \"node\"; skipped.", id,
                  className->GetString());
        skippedIds.insert(id);
        NoteConnections(slots, index, id, nullptr);
        return;
    }
    if (!skippedIds.empty()) skippedIds.erase(id);
    const uint32_t place = indexById.Insert(id, static_cast<uint32_t>(nodes.size()));
    if (place == nodes.size()) {
        nodes.push_back(node);
        nodeIds.push_back(id);
        madeBy.push_back(static_cast<uint32_t>(index));
    } else {
        nodes[place] = node;
        madeBy[place] = static_cast<uint32_t>(index);
    }
    ++report.created;

    if (const Value* name = nameValue) {
        if (name->IsString()) {
            node->SetName(std::string(name->GetString(), name->GetStringLength()));
        } else {
            LOG_ERROR("JSONDeserializer::CreateNode", "Node %d: member \"name\" is not a string; ignored.", id);
        }
    }
    if (position) {
        float xy[2];
        if (ReadVector(*position, 2, xy)) {
            node->SetPosition(xy[0], xy[1]);
        } else {
            LOG_ERROR("JSONDeserializer::CreateNode",
                      "Node %d: member \"position\" needs numbers \"x\" and \"y\"; ignored.", id);
        }
    }

    // Payloads go by the exact class: classes derived from these read nothing.
    // Each class has one value type, which spares most comparisons of classes.
    const Node& exact = *node;
    const std::type_info& type = typeid(exact);
    const ValueType valueType = node->GetValueType();
    if (valueType == kFloat && type == typeid(StaticValueNode<kFloat>)) {
        if (value && value->IsNumber()) {
            static_cast<StaticValueNode<kFloat>&>(*node).SetValue(ToFloat(value->GetDouble()));
        } else {
            LOG_ERROR("JSONDeserializer::CreateNode",
                      "Node %d: member \"value\" is missing or not a number; the value stays 0.", id);
        }
    } else if ((valueType == kVec2 && type == typeid(StaticValueNode<kVec2>)) ||
               (valueType == kVec3 && type == typeid(StaticValueNode<kVec3>)) ||
               (valueType == kVec4 && type == typeid(StaticValueNode<kVec4>))) {
        const int components = FloatCount(node->GetValueType());
        float v[4] = {};
        if (value && ReadVector(*value, components, v)) {
            if (components == 2) static_cast<StaticValueNode<kVec2>&>(*node).SetValue(Vec2{v[0], v[1]});
            if (components == 3) static_cast<StaticValueNode<kVec3>&>(*node).SetValue(Vec3{v[0], v[1], v[2]});
            if (components == 4) static_cast<StaticValueNode<kVec4>&>(*node).SetValue(Vec4{v[0], v[1], v[2], v[3]});
        } else {
            LOG_ERROR("JSONDeserializer::CreateNode",
                      "Node %d: member \"value\" is missing or not a vector object with numbers %s; the value stays "
                      "zero.",
                      id, components == 2 ? "x, y" : components == 3 ? "x, y, z" : "x, y, z, w");
        }
    } else if (valueType == kFloat && type == typeid(FloatSplineNode)) {
        DeserializeSpline(object, static_cast<FloatSplineNode&>(*node));
    } else if (valueType == kNone && type == typeid(StubNode)) {
        DeserializeStub(object, static_cast<StubNode&>(*node));
    } else if (valueType == kTexture && type == typeid(TextureNode)) {
        DeserializeTexturePayload(object, id, static_cast<TextureNode&>(*node));
    } else if (valueType == kNone && type == typeid(StaticMeshNode)) {
        DeserializeMeshPayload(object, id, static_cast<StaticMeshNode&>(*node));
    } else if (valueType == kNone && type == typeid(Document)) {
        document = std::static_pointer_cast<Document>(node);
    }
    NoteConnections(slots, index, id, node.get());
}

void JSONDeserializer::NoteConnections(const Value* slots, size_t entry, int32_t id, const Node* made) {
    if (!slots || !slots->IsObject()) return;
    for (auto member = slots->MemberBegin(); member != slots->MemberEnd(); ++member) {
        if (!member->value.IsObject()) continue;
        const Value* connect = Member(member->value, "connect");
        if (!connect) continue;
        const std::string_view slotName(member->name.GetString(), member->name.GetStringLength());
        // A ghost's slots appear only when it rebuilds: it is taken to have them all.
        const bool hasSlot = made && (made->IsGhost() || made->FindSlot(slotName));
        auto note = [&](const Value& target) {
            if (target.IsInt())
                intended.push_back(
                    IntendedConnection{static_cast<uint32_t>(entry), id, target.GetInt(), hasSlot, slotName});
        };
        if (connect->IsArray()) {
            for (const Value& target : connect->GetArray()) note(target);
        } else {
            note(*connect);
        }
    }
}

bool JSONDeserializer::ReadVector(const Value& object, int components, float* out) {
    if (!object.IsObject()) return false;
    for (int i = 0; i < components; ++i) {
        const Value* member = Member(object, kVectorMembers[i]);
        if (!member || !member->IsNumber()) return false;
        out[i] = ToFloat(member->GetDouble());
    }
    return true;
}

void JSONDeserializer::FindCycles() {
    // The graph of intended connections: an edge from every node entry to the
    // ids its slots connect. A depth-first search over it finds the
    // connections that would close a cycle; refusing exactly those leaves an
    // acyclic graph, so evaluation, messages and ghost rebuilds always end.
    // Nodes are numbered by their place in `nodes`; the edges of each node
    // are kept together in document order.
    struct Edge {
        uint32_t from;
        uint32_t to;
        const char* slot;
        size_t entry;
    };
    std::vector<Edge> edges;
    std::vector<uint32_t> order;  // nodes in the document order of their first entry
    std::vector<uint8_t> seen(nodes.size(), 0);
    order.reserve(nodes.size());
    for (const int32_t id : entryIds) {
        const uint32_t from = indexById.Find(id);
        if (from != IdTable::kMissing && !seen[from]) {
            seen[from] = 1;
            order.push_back(from);
        }
    }
    edges.reserve(intended.size());
    for (const IntendedConnection& connection : intended) {
        const uint32_t from = indexById.Find(connection.from);
        if (from == IdTable::kMissing) continue;
        // A slot the node lacks connects nothing (a ghost's slots appear only when it rebuilds).
        const Node& owner = *nodes[from];
        const bool hasSlot = madeBy[from] == connection.entry
                                 ? connection.hasSlot
                                 : owner.IsGhost() || owner.FindSlot(connection.slot);
        if (!hasSlot) continue;
        const uint32_t to = indexById.Find(connection.to);
        if (to != IdTable::kMissing) edges.push_back(Edge{from, to, connection.slot.data(), connection.entry});
    }
    intended = {};
    if (edges.empty()) return;

    // The edges grouped by their node, keeping their order: node n's edges
    // are sorted[first[n] .. first[n + 1]).
    std::vector<uint32_t> first(nodes.size() + 1, 0);
    for (const Edge& edge : edges) ++first[edge.from + 1];
    for (size_t n = 0; n < nodes.size(); ++n) first[n + 1] += first[n];
    std::vector<uint32_t> fill(first.begin(), first.end() - 1);
    std::vector<const Edge*> sorted(edges.size());
    for (const Edge& edge : edges) sorted[fill[edge.from]++] = &edge;

    enum Colour : uint8_t { kWhite, kGrey, kBlack };
    std::vector<uint8_t> colour(nodes.size(), kWhite);
    struct Frame {
        uint32_t node;
        uint32_t next;  // index into sorted
    };
    std::vector<Frame> stack;
    for (uint32_t root : order) {
        if (colour[root] != kWhite) continue;
        colour[root] = kGrey;
        stack.push_back(Frame{root, first[root]});
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == first[frame.node + 1]) {
                colour[frame.node] = kBlack;
                stack.pop_back();
                continue;
            }
            const Edge& edge = *sorted[frame.next++];
            uint8_t& c = colour[edge.to];
            if (c == kGrey) {
                LOG_ERROR("JSONDeserializer::FindCycles",
                          "Node %d (\"%s\"): slot \"%s\" would depend on itself through node %d (\"%s\"): "
                          "connection cycle; that connection is refused.",
                          nodeIds[frame.node], NameOf(*nodes[frame.node]), edge.slot, nodeIds[edge.to],
                          NameOf(*nodes[edge.to]));
                refused.emplace(edge.entry, edge.slot, nodeIds[edge.to]);
            } else if (c == kWhite) {
                c = kGrey;
                stack.push_back(Frame{edge.to, first[edge.to]});
            }
        }
    }
}

void JSONDeserializer::ConnectSlots(const Value& object, size_t index) {
    if (!object.IsObject()) return;
    static constexpr std::array<std::string_view, 2> kConnectMembers = {"id", "slots"};
    const auto [idValue, slots] = Members(object, kConnectMembers);
    if (!idValue || !idValue->IsInt()) return;
    const int32_t id = idValue->GetInt();
    currentId = id;
    NodePtr* found = FindNode(id);
    if (!found) return;  // reported when it was skipped
    NodePtr node = *found;
    if (!slots) return;
    if (!slots->IsObject()) {
        LOG_ERROR("JSONDeserializer::ConnectSlots", "Node %d: member \"slots\" is not an object; ignored.", id);
        return;
    }

    // A ghost's source comes first: connecting it rebuilds the ghost, so the
    // slots it exposes exist for the members below.
    bool originalMissing = false;
    if (node->IsGhost()) {
        const Value* original = Member(*slots, "Original");
        if (original && original->IsObject()) {
            const Value* connect = Member(*original, "connect");
            if (connect && connect->IsInt() && !refused.count({index, "Original", connect->GetInt()})) {
                const NodePtr* source = ConnectedNode(id, "Original", *connect);
                if (source) static_cast<Ghost&>(*node).original.Connect(*source);
                originalMissing = !source;
            }
        }
    }

    for (auto member = slots->MemberBegin(); member != slots->MemberEnd(); ++member) {
        // A ghost's source that is not there was reported just above.
        const std::string_view slotName(member->name.GetString(), member->name.GetStringLength());
        if (originalMissing && slotName == "Original") continue;
        ConnectSlot(index, *node, slotName, member->value);
    }
}

void JSONDeserializer::ConnectSlot(size_t index, Node& node, std::string_view name, const Value& slotObject) {
    const int32_t id = currentId;
    const char* slotName = name.data();
    Slot* slot = node.FindSlot(name);
    if (!slot) {
        LOG_ERROR("JSONDeserializer::ConnectSlot", "No such slot: %s", slotName);
        return;
    }
    if (!slotObject.IsObject()) {
        LOG_ERROR("JSONDeserializer::ConnectSlot", "Node %d: slot \"%s\" is not an object; skipped.", id, slotName);
        return;
    }
    static constexpr std::array<std::string_view, 3> kSlotMembers = {"ghost", "connect", "default"};
    const auto [ghost, connect, defaultValue] = Members(slotObject, kSlotMembers);
    if (ghost) {
        if (!ghost->IsBool())
            LOG_ERROR("JSONDeserializer::ConnectSlot", "Node %d: slot \"%s\": \"ghost\" is not a boolean; taken as false.",
                      id, slotName);
        slot->SetGhost(ghost->IsTrue());
    }
    if (connect) {
        if (connect->IsArray() != slot->IsMulti()) {
            LOG_ERROR("JSONDeserializer::ConnectSlot", "Multi/single slot mismatch: %s", slotName);
            return;
        }
        auto connectOne = [&](const Value& target) {
            if (!target.IsInt()) {
                LOG_ERROR("JSONDeserializer::ConnectSlot",
                          "Node %d: slot \"%s\": \"connect\" needs node ids (integers); one entry is skipped.", id,
                          slotName);
                return;
            }
            if (!refused.empty() && refused.count({index, slotName, target.GetInt()})) return;  // reported as a cycle
            if (const NodePtr* connected = ConnectedNode(id, slotName, target)) {
                if (slot->Connect(*connected)) ++report.connected;
            }
        };
        if (connect->IsArray()) {
            for (const Value& target : connect->GetArray()) connectOne(target);
        } else {
            connectOne(*connect);
        }
    }
    ReadDefault(id, slotName, *slot, defaultValue);
}

const NodePtr* JSONDeserializer::ConnectedNode(int ownerId, const char* slotName, const Value& idValue) {
    const int32_t target = idValue.GetInt();
    if (const NodePtr* found = FindNode(target)) return found;
    if (skippedIds.count(target)) {
        LOG_ERROR("JSONDeserializer::ConnectSlot",
                  "Node %d: slot \"%s\": node %d was skipped (see above); not connected.", ownerId, slotName, target);
    } else {
        LOG_ERROR("JSONDeserializer::ConnectSlot", "Node %d: slot \"%s\": no node has id %d; not connected.",
                  ownerId, slotName, target);
    }
    return nullptr;
}

void JSONDeserializer::ReadDefault(int id, const char* slotName, Slot& slot, const Value* value) {
    // Value slots of these five types carry their default in the document.
    // A value slot answers for its one type only, other slots for none or
    // (plain slots) for every type, kNone included.
    ValueType type = kNone;
    if (!slot.HasValueType(kNone)) {
        for (ValueType candidate : {kFloat, kVec2, kVec3, kVec4, kString}) {
            if (slot.HasValueType(candidate)) {
                type = candidate;
                break;
            }
        }
    }
    if (type == kNone) return;

    if (!value) {
        LOG_ERROR("JSONDeserializer::ReadDefault", "Node %d: slot \"%s\": member \"default\" is missing; the slot keeps its default.",
                  id, slotName);
        return;
    }
    if (type == kString) {
        if (value->IsString()) {
            static_cast<ValueSlot<kString>&>(slot).SetDefault(std::string(value->GetString(), value->GetStringLength()));
            return;
        }
    } else if (type == kFloat) {
        if (value->IsNumber()) {
            static_cast<ValueSlot<kFloat>&>(slot).SetDefault(ToFloat(value->GetDouble()));
            return;
        }
    } else {
        float v[4] = {};
        if (ReadVector(*value, FloatCount(type), v)) {
            if (type == kVec2) SetVectorDefault<kVec2>(slot, v);
            if (type == kVec3) SetVectorDefault<kVec3>(slot, v);
            if (type == kVec4) SetVectorDefault<kVec4>(slot, v);
            return;
        }
    }
    LOG_ERROR("JSONDeserializer::ReadDefault", "Node %d: slot \"%s\": \"default\" is not %s; ignored.", id, slotName,
              DefaultShape(type).c_str());
}

void JSONDeserializer::DeserializeSpline(const Value& object, FloatSplineNode& spline) {
    const int id = currentId;
    // A key's members: its time and value, then its three flags.
    static constexpr std::array<std::string_view, 5> kKeyMembers = {"time", "value", "autotangent", "breakpoint",
                                                                    "linear"};
    static const auto kComponents = [] {
        std::array<std::string_view, FloatSplineNode::kComponentCount> names;
        for (int component = 0; component < FloatSplineNode::kComponentCount; ++component)
            names[component] = SplineComponentNames().Name(component);
        return names;
    }();
    const auto componentKeys = Members(object, kComponents);
    for (int component = 0; component < FloatSplineNode::kComponentCount; ++component) {
        const char* componentName = kComponents[component].data();
        const Value* keys = componentKeys[component];
        if (!keys) continue;
        if (!keys->IsArray()) {
            LOG_ERROR("JSONDeserializer::DeserializeSpline", "Node %d: member \"%s\" is not an array of keys; ignored.",
                      id, componentName);
            continue;
        }
        spline.components[component].keys.reserve(spline.components[component].keys.size() + keys->Size());
        for (rapidjson::SizeType k = 0; k < keys->Size(); ++k) {
            const Value& key = (*keys)[k];
            std::array<const Value*, 5> members{};
            if (key.IsObject()) members = Members(key, kKeyMembers);
            const Value* time = members[0];
            const Value* value = members[1];
            if (!time || !value || !time->IsNumber() || !value->IsNumber()) {
                LOG_ERROR("JSONDeserializer::DeserializeSpline",
                          "Node %d: key %u of \"%s\" needs numbers \"time\" and \"value\"; skipped.", id, k,
                          componentName);
                continue;
            }
            int index = spline.AddKey(component, ToFloat(time->GetDouble()), ToFloat(value->GetDouble()));
            bool flags[3];
            for (int f = 0; f < 3; ++f) {
                const Value* flag = members[2 + f];
                if (!flag || !flag->IsBool()) {
                    LOG_ERROR("JSONDeserializer::DeserializeSpline",
                              "Node %d: key %u of \"%s\": \"%s\" is missing or not a boolean; taken as false.", id, k,
                              componentName, kKeyMembers[2 + f].data());
                }
                flags[f] = flag && flag->IsTrue();
            }
            spline.SetAutoTangent(component, index, flags[0]);
            spline.SetBreakpoint(component, index, flags[1]);
            spline.SetLinear(component, index, flags[2]);
        }
    }
}

void JSONDeserializer::DeserializeStub(const Value& object, StubNode& stub) {
    const Value* source = Member(object, "source");
    if (!source || !source->IsString()) {
        LOG_ERROR("JSONDeserializer::DeserializeStub",
                  "Node %d: member \"source\" is missing or not a string; the stub is empty.", currentId);
        return;
    }
    // The stub analyses its text at once, so its parameter slots exist
    // before the second pass connects them.
    stub.SetText(std::string(source->GetString(), source->GetStringLength()));
    stub.Evaluate();
}

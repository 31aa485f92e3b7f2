#include "loader/JSONDeserializer.h"

#include <rapidjson/document.h>
#include <rapidjson/reader.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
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

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/EditDistance.h"
#include "core/Logger.h"
#include "core/MathTypes.h"
#include "nodes/scene/TextureNode.h"
#include "graph/Document.h"
#include "graph/Ghost.h"
#include "graph/NodeRegistry.h"
#include "graph/ValueNode.h"
#include "loader/EnumMapper.h"
#include "loader/PayloadFindings.h"
#include "nodes/animation/FloatSplineNode.h"
#include "nodes/scene/CameraNode.h"
#include "nodes/scene/Material.h"
#include "nodes/scene/StaticMeshNode.h"
#include "shaders/StubAnalyzer.h"
#include "shaders/StubLibrary.h"
#include "shaders/StubNode.h"
#include "timeline/ClipNode.h"
#include "timeline/MovieNode.h"
#include "loader/JsonNumber.h"

// The payload readers of "Texture" and "Static Mesh" nodes, in
// JSONDeserializerPayloads.cpp (declared here rather than in a header, which
// would carry RapidJSON's types out of the loader).
void DeserializeTexturePayload(const rapidjson::Value& object, int id, TextureNode& node, PayloadFindings& findings);
void DeserializeMeshPayload(const rapidjson::Value& object, int id, StaticMeshNode& mesh, PayloadFindings& findings);

namespace {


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

// Where a value starts in the parsed text, as a pointer into it, or null: a
// string and a member name point just behind their opening quote, an
// object or array is placed at its first member or element. Numbers and
// literals keep no place; their member's name stands for them.
const char* PlaceOf(const rapidjson::Value& value) {
    if (value.IsString()) return value.GetString() - 1;
    if (value.IsObject() && value.MemberCount() > 0) return value.MemberBegin()->name.GetString() - 1;
    if (value.IsArray() && !value.Empty()) return PlaceOf(value[0]);
    return nullptr;
}

// The place of the member of `object` whose value is `member`: its name.
const char* PlaceOfMember(const rapidjson::Value& object, const rapidjson::Value* member) {
    if (!member || !object.IsObject()) return nullptr;
    for (auto m = object.MemberBegin(); m != object.MemberEnd(); ++m)
        if (&m->value == member) return m->name.GetString() - 1;
    return nullptr;
}

// Where `member` of `object` is at fault when it should be a vector object
// of `components` numbers: at its first component that is not a number, or
// else (not an object, a component missing) at the member's name.
const char* VectorFault(const rapidjson::Value& object, const rapidjson::Value* member, int components) {
    if (member && member->IsObject()) {
        for (int i = 0; i < components; ++i) {
            const rapidjson::Value* component = Member(*member, kVectorMembers[i]);
            if (component && !component->IsNumber()) return PlaceOfMember(*member, component);
        }
    }
    return PlaceOfMember(object, member);
}

// The names a node's slots answer to, for suggestions.
std::vector<std::string> SlotNamesOf(const Node& node) {
    std::vector<std::string> names;
    for (const auto& named : node.GetNamedSlots()) names.push_back(*named.first);
    return names;
}

// Whether a float slot's value is a constant of the document (its default or
// a "Float" node): a connected value may change while the movie runs, and
// only constants are judged while loading.
bool constant(const FloatSlot& slot) {
    if (slot.IsDefault()) return true;
    const NodePtr held = slot.GetNode();
    if (!held) return false;
    const Node& source = *held;
    return typeid(source) == typeid(StaticValueNode<kFloat>);
}

// The display name of a node's class, "ghost" for a ghost.
std::string ClassNameOf(const Node& node) {
    if (node.IsGhost()) return "ghost";
    const NodeClass* record = NodeRegistry::Get().FindByType(node);
    return record ? record->displayName : std::string();
}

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
    JSONDeserializer(const char* text, bool keepPlaces);
    const std::shared_ptr<Document>& GetDocument() const { return document; }
    const LoadReport& GetReport() const { return report; }

private:
    using Value = rapidjson::Value;

    void CreateNode(const Value& object, size_t index);
    void ConnectSlots(const Value& object, size_t index);
    // `slotName` is zero-terminated.
    void ConnectSlot(size_t index, Node& node, std::string_view slotName, const Value& slotObject);
    // `value` is the member "default" of `slotObject`, possibly null.
    void ReadDefault(int id, const char* slotName, Slot& slot, const Value& slotObject, const Value* value);
    // Notes the connections entry `entry` (node id `id`) asks for, for the
    // cycle search: `slots` is its member "slots" (possibly null), `made`
    // the node the entry made, or null.
    void NoteConnections(const Value* slots, size_t entry, int32_t id, const Node* made);
    void FindCycles();
    // Reports that the entry being read gives its id (`idValue`) to a second
    // node: `earlier`, made by entry `earlierEntry`, which it replaces.
    void ReportDuplicateId(const Value& object, const Value* idValue, const Node& earlier, size_t earlierEntry);
    // Warns of what the whole document makes silently wrong: clips its movie
    // does not hold, and no tempo.
    void WarnOfDocument();
    // The line of the entry `entry` of "nodes".
    int EntryLine(size_t entry);

    // Reports a finding about the entry being read (its node, when `hasNode`),
    // placed at `at` (a pointer into the parsed text, or null: the entry's
    // own place); `logText` is the player log's line for it.
    void Report(Severity severity, const char* code, const char* at, const std::string& slot,
                const std::string& message, const char* tag, const std::string& logText);
    // Reports an error about the entry being read whose log line is the
    // node's "Node ID: " and `message`, with a full stop.
    void Fault(const char* code, const char* at, const std::string& slot, const std::string& message,
               const char* tag) {
        Report(Severity::kError, code, at, slot, message, tag, FormatText("Node %d: %s.", currentId, message.c_str()));
    }
    // Reports what a payload reader found, each at the member it names.
    void ReportPayload(const Value& object, const PayloadFindings& findings);
    // Sets the line and column of the byte at `offset` of the text.
    void Place(size_t offset, Diagnostic& finding);
    // Begins reading an entry: findings go to its node and place. Nothing is
    // looked up until there is a finding: most entries have none.
    void BeginEntry(const Value& object, bool hasId, int32_t id, const Node* node, const char* className) {
        entryObject = &object;
        entryHasNode = hasId;
        currentId = id;
        entryNode = node;
        entryClass = className;
    }
    // Warns of what the entry just connected makes silently draw nothing or
    // differ from what was meant: a clip that can show nothing, a stub
    // parameter nothing feeds.
    void WarnOfNoOps(const Value& object, size_t index);
    // Reports a warning about the entry (a note when an error of the entry,
    // a misspelt slot, is its likely cause).
    void Warn(const char* code, const char* at, const std::string& slot, const std::string& message,
              int stubLine = 0);
    // Warns of a connection the slot refused: it is dropped without a line
    // in the log, as the player always has, but an author wants to know.
    void RefusedConnection(const Slot& slot, const char* slotName, int32_t targetId, const Node& target);
    // Fills in the place (`at`, or else the stub text being read, or the
    // entry's own) and the entry's node.
    void Locate(const char* at, Diagnostic& finding);
    // Turns an error or warning that a node's own code logged while its entry
    // is read (a payload, a stub's text) into a finding at that entry.
    void OnLog(LogMessage message);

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

    // Findings are placed by counting lines in the original text (parsing in
    // place rewrites escapes into the buffer the DOM's strings point into).
    std::string_view original;
    const char* parsed = nullptr;  // the parse buffer
    std::vector<size_t> lineStarts;  // made at the first finding
    // The entry being read, for its findings: its object, its id (when it
    // has one), and the node it made or its class name (when it made none).
    const Value* entryObject = nullptr;
    bool entryHasNode = false;
    int unknownSlots = 0;  // slots of the entry that the node lacks
    const Node* entryNode = nullptr;
    const char* entryClass = nullptr;
    // While a Stub node's text is analysed: the place of its "source", where
    // the findings about that text are placed.
    const char* textPlace = nullptr;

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
    const Value* entryArray = nullptr;  // "nodes"
};

}  // namespace

std::shared_ptr<Document> LoadDocument(const char* text, LoadReport* report) {
    std::shared_ptr<Document> document;
    {
        JSONDeserializer deserializer(text ? text : "", report && report->keepPlaces);
        document = deserializer.GetDocument();
        if (report) *report = deserializer.GetReport();
    }
    return document;
}

void JSONDeserializer::Place(size_t offset, Diagnostic& finding) {
    if (lineStarts.empty()) {
        lineStarts.push_back(0);
        for (size_t i = 0; i < original.size(); ++i)
            if (original[i] == '\n') lineStarts.push_back(i + 1);
    }
    offset = std::min(offset, original.size());
    const auto after = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset);
    const size_t start = *(after - 1);
    finding.line = static_cast<int>(after - lineStarts.begin());
    // Columns count characters: the lead bytes of UTF-8 sequences.
    int column = 1;
    for (size_t i = start; i < offset; ++i)
        if ((static_cast<unsigned char>(original[i]) & 0xC0) != 0x80) ++column;
    finding.column = column;
}

void JSONDeserializer::Locate(const char* at, Diagnostic& finding) {
    auto inText = [&](const char* p) { return p && p >= parsed && p <= parsed + original.size(); };
    if (!inText(at)) at = textPlace;
    if (!inText(at) && entryObject) at = PlaceOf(*entryObject);
    if (inText(at)) Place(static_cast<size_t>(at - parsed), finding);
    finding.hasNode = entryHasNode;
    if (!entryHasNode) return;
    finding.node.id = currentId;
    if (entryNode) {
        finding.node.name = entryNode->GetName();
        finding.node.className = ClassNameOf(*entryNode);
    } else {
        if (entryObject && entryObject->IsObject()) {
            const Value* name = Member(*entryObject, "name");
            if (name && name->IsString()) finding.node.name = name->GetString();
        }
        if (entryClass) finding.node.className = entryClass;
    }
}

void JSONDeserializer::Report(Severity severity, const char* code, const char* at, const std::string& slot,
                              const std::string& message, const char* tag, const std::string& logText) {
    Diagnostic finding;
    finding.severity = severity;
    finding.code = code;
    Locate(at, finding);
    finding.slot = slot;
    finding.message = message;
    Diagnostics::Get().Report(finding, tag, logText);
}

void JSONDeserializer::Warn(const char* code, const char* at, const std::string& slot, const std::string& message,
                            int stubLine) {
    Diagnostic finding;
    finding.severity = unknownSlots > 0 ? Severity::kNote : Severity::kWarning;
    finding.code = code;
    Locate(at, finding);
    finding.slot = slot;
    finding.stubLine = stubLine;
    finding.message = message;
    if (unknownSlots > 0) finding.message += " (perhaps because of the misspelt slot above)";
    // Not in the player's log, which has never had these lines.
    Diagnostics::Get().Deliver(finding);
}

void JSONDeserializer::ReportPayload(const Value& object, const PayloadFindings& findings) {
    for (const PayloadFinding& found : findings) {
        const Value* member = found.member.empty() ? nullptr : Member(object, found.member);
        // At a character of a string member (unescaped up to there), or at the member.
        const char* at = PlaceOfMember(object, member);
        if (found.offset >= 0 && member && member->IsString() &&
            static_cast<size_t>(found.offset) < member->GetStringLength())
            at = member->GetString() + found.offset;
        Report(Severity::kError, found.code, at, "", found.message, found.tag, found.logText);
    }
}

void JSONDeserializer::WarnOfNoOps(const Value& object, size_t index) {
    if (!object.IsObject()) return;
    const Value* idValue = Member(object, "id");
    if (!idValue || !idValue->IsInt()) return;
    const NodePtr* found = FindNode(idValue->GetInt());
    if (!found || madeBy[static_cast<size_t>(found - nodes.data())] != static_cast<uint32_t>(index))
        return;  // a later entry replaced this one's node: that entry is judged
    Node& node = **found;
    BeginEntry(object, true, idValue->GetInt(), &node, nullptr);
    const Value* slots = Member(object, "slots");
    auto mentioned = [&](const std::string& name) {
        return slots && slots->IsObject() && Member(*slots, name) != nullptr;
    };
    // Where the entry names slot `name`, or null (the entry's place).
    auto slotPlace = [&](std::string_view name) {
        return slots && slots->IsObject() ? PlaceOfMember(*slots, Member(*slots, name)) : nullptr;
    };
    // Whether the entry asks for connections to slot `name`: when none of
    // them was made, each has had its own finding.
    auto connects = [&](std::string_view name) {
        const Value* slot = slots && slots->IsObject() ? Member(*slots, name) : nullptr;
        const Value* connect = slot && slot->IsObject() ? Member(*slot, "connect") : nullptr;
        return connect && !(connect->IsArray() && connect->Empty());
    };
    const std::type_info& type = typeid(node);
    if (type == typeid(ClipNode)) {
        auto& clip = static_cast<ClipNode&>(node);
        if (!clip.scene.GetNode() && constant(clip.clearColorBuffer) && constant(clip.clearDepthBuffer) &&
            clip.clearColorBuffer.Get() < 0.5f && clip.clearDepthBuffer.Get() < 0.5f) {
            Warn(DiagnosticCodes::kEmptyClip, nullptr, "scene",
                 "the clip has no scene and clears nothing: it shows nothing");
        } else if (constant(clip.clipLength) && !(clip.clipLength.Get() > 0.0f)) {
            Warn(DiagnosticCodes::kEmptyClip, slotPlace("Clip Length"), "Clip Length",
                 FormatText("\"Clip Length\" is %g: the clip never shows", static_cast<double>(clip.clipLength.Get())));
        } else if (constant(clip.startTime) && clip.startTime.Get() < 0.0f) {
            const double before = -static_cast<double>(clip.startTime.Get());
            Warn(DiagnosticCodes::kClipStart, slotPlace("Start time"), "Start time",
                 FormatText("\"Start time\" is %g: the movie begins %g beats into the clip, so its first %g beats "
                            "never show; start it at 0 or later",
                            -before, before, before));
        }
    } else if (type == typeid(CameraNode)) {
        const auto& camera = static_cast<const CameraNode&>(node);
        if (!constant(camera.fieldOfView) || !constant(camera.nearZ) || !constant(camera.farZ)) return;
        const double fov = camera.fieldOfView.Get(), nearZ = camera.nearZ.Get(), farZ = camera.farZ.Get();
        if (!(fov > 0.0 && fov < static_cast<double>(kPi))) {
            Warn(DiagnosticCodes::kBadCamera, slotPlace("Field of view"), "Field of view",
                 FormatText("\"Field of view\" is %g: it must lie above 0 and below pi (radians), or nothing is "
                            "drawn; 1.047 is 60 degrees",
                            fov));
        } else if (!(nearZ > 0.0)) {
            Warn(DiagnosticCodes::kBadCamera, slotPlace("Near Z"), "Near Z",
                 FormatText("\"Near Z\" is %g: the near plane must lie in front of the camera (above 0), or nothing "
                            "is drawn; try 0.1",
                            nearZ));
        } else if (!(farZ > nearZ)) {
            Warn(DiagnosticCodes::kBadCamera, slotPlace("Far Z") ? slotPlace("Far Z") : slotPlace("Near Z"), "Far Z",
                 FormatText("\"Near Z\" is %g and \"Far Z\" is %g: the far plane must be beyond the near one, or "
                            "nothing is drawn; make \"Far Z\" larger than \"Near Z\"",
                            nearZ, farZ));
        }
    } else if (type == typeid(PropertiesNode)) {
        const auto& properties = static_cast<const PropertiesNode&>(node);
        const float bpm = properties.bpm.Get();
        if (constant(properties.bpm) && !PropertiesNode::IsUsableTempo(bpm))
            Warn(DiagnosticCodes::kNoTempo, slotPlace("BPM"), "BPM",
                 FormatText("\"BPM\" is %g: time would not pass at this tempo; the movie is played at the default "
                            "%g BPM; give the music's tempo, above 0",
                            static_cast<double>(bpm), static_cast<double>(PropertiesNode::kDefaultBpm)));
    } else if (type == typeid(Document)) {
        // A document without clips is a piece of graph, not a production.
        const auto isClip = [](const NodePtr& made) {
            const Node& candidate = *made;
            return typeid(candidate) == typeid(ClipNode);
        };
        const auto& documentNode = static_cast<const Document&>(node);
        const bool production = std::any_of(nodes.begin(), nodes.end(), isClip);
        if (!documentNode.movie.GetNode() && !connects("movie") && production)
            Warn(DiagnosticCodes::kNothingPlays, slotPlace("movie"), "movie",
                 "slot \"movie\" holds no Movie node: the document's clips never play; connect a \"Movie\" node "
                 "whose \"clips\" hold them");
        if (!documentNode.properties.GetNode() && !connects("properties") && production)
            Warn(DiagnosticCodes::kNoTempo, slotPlace("properties"), "properties",
                 FormatText("no \"Properties\" node gives the tempo: the movie is played at the default %g BPM; "
                            "connect one to \"properties\" with the music's tempo in its \"BPM\"",
                            static_cast<double>(PropertiesNode::kDefaultBpm)));
    } else if (type == typeid(MovieNode)) {
        if (static_cast<const MovieNode&>(node).clips.GetNodes().empty() && !connects("clips"))
            Warn(DiagnosticCodes::kNothingPlays, slotPlace("clips"), "clips",
                 "the movie has no clips: there is nothing to play; connect \"Clip\" nodes to its \"clips\"");
    } else if (type == typeid(StubNode)) {
        const auto& stub = static_cast<const StubNode&>(node);
        const StubMetadata* metadata = stub.GetMetadata();
        for (const auto& [param, slot] : stub.GetParameterSlots()) {
            if (!slot || !slot->IsDefault() || mentioned(*param->name)) continue;
            // A sampler the code tests with NAME_CONNECTED is optional.
            if (param->type == kTexture && metadata &&
                metadata->code.find(*param->name + "_CONNECTED") != std::string::npos)
                continue;
            // At the line of the text that declares it.
            Warn(DiagnosticCodes::kUnfedParameter, PlaceOfMember(object, Member(object, "source")), *param->name,
                 "parameter \"" + *param->name + "\" is fed by nothing in the document: it stays " +
                     (param->type == kTexture ? "without a texture" : "0") +
                     "; connect a node or give it a \"default\"",
                 param->line);
        }
    }
}

int JSONDeserializer::EntryLine(size_t entry) {
    Diagnostic place;
    const char* at = nullptr;
    if (entryArray && entry < entryArray->Size()) at = PlaceOf((*entryArray)[static_cast<rapidjson::SizeType>(entry)]);
    if (at && at >= parsed && at <= parsed + original.size()) Place(static_cast<size_t>(at - parsed), place);
    return place.line;
}

void JSONDeserializer::ReportDuplicateId(const Value& object, const Value* idValue, const Node& earlier,
                                         size_t earlierEntry) {
    const int earlierLine = EntryLine(earlierEntry);
    const DiagnosticNode other{currentId, earlier.GetName(), ClassNameOf(earlier)};
    Report(Severity::kError, DiagnosticCodes::kDuplicateId, PlaceOfMember(object, idValue), "",
           FormatText("id %d is also the id of %s on line %d: every \"connect\" to %d reaches this node, and the one "
                      "on line %d is dropped; give each node an id of its own",
                      currentId, DescribeNode(other).c_str(), earlierLine, currentId, earlierLine),
           LOG_TAG("JSONDeserializer::CreateNode"),
           FormatText("Node %d: the id is used again; this node replaces the one on line %d.", currentId, earlierLine));
}

void JSONDeserializer::WarnOfDocument() {
    if (!document) return;
    const auto movie = std::dynamic_pointer_cast<MovieNode>(document->movie.GetNode());
    if (!movie) return;  // said at the document (nothing-plays) or at its "movie" slot
    int32_t movieId = 0;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i] == movie) movieId = nodeIds[i];
    const std::vector<NodePtr>& held = movie->clips.GetNodes();
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Node& candidate = *nodes[i];
        if (typeid(candidate) != typeid(ClipNode)) continue;
        if (std::find(held.begin(), held.end(), nodes[i]) != held.end()) continue;
        unknownSlots = 0;
        BeginEntry((*entryArray)[static_cast<rapidjson::SizeType>(madeBy[i])], true, nodeIds[i], nodes[i].get(),
                   nullptr);
        Warn(DiagnosticCodes::kUnreachedClip, nullptr, "",
             FormatText("the movie (node %d) does not hold this clip in its \"clips\": it never plays; add %d to them",
                        movieId, nodeIds[i]));
    }
}

void JSONDeserializer::RefusedConnection(const Slot& slot, const char* slotName, int32_t targetId,
                                         const Node& target) {
    Diagnostic finding;
    finding.severity = Severity::kWarning;
    finding.code = DiagnosticCodes::kConnectionDropped;
    Locate(slotName - 1, finding);
    finding.slot = slotName;
    const DiagnosticNode what{targetId, target.GetName(), ClassNameOf(target)};
    static constexpr std::pair<ValueType, const char*> kTypeNames[] = {
        {kFloat, "float"}, {kVec2, "vec2"}, {kVec3, "vec3"}, {kVec4, "vec4"}, {kString, "string"}, {kTexture, "texture"}};
    std::string wants;
    for (const auto& [type, typeName] : kTypeNames) {
        if (!slot.HasValueType(type) || slot.HasValueType(kNone)) continue;
        wants = std::string(" (it takes a ") + typeName + ")";
        break;
    }
    finding.message = "slot \"" + std::string(slotName) + "\" does not take " + DescribeNode(what) + wants +
                      "; the connection is dropped";
    Diagnostics::Get().Deliver(finding);
}

void JSONDeserializer::OnLog(LogMessage message) {
    if (message.level < kLogWarning || Diagnostics::Get().LoggingFinding() || Diagnostics::Get().LogLinesTaken())
        return;
    // The text without its tag and without the node the finding names anyway.
    const std::string withoutTag = LogTextWithoutTag(message.text);
    std::string_view text(withoutTag);
    const std::string nodePrefix = "Node " + std::to_string(currentId) + ": ";
    if (entryHasNode && text.substr(0, nodePrefix.size()) == nodePrefix) text.remove_prefix(nodePrefix.size());
    Diagnostic finding;
    finding.severity = message.level == kLogError ? Severity::kError : Severity::kWarning;
    // While a stub's text is read, the tokenizer's (an unfinished string).
    finding.code = textPlace ? DiagnosticCodes::kStubMetadata : DiagnosticCodes::kBadMember;
    Locate(nullptr, finding);
    finding.message = std::string(text);
    // Its log line is written already: only the listeners hear of it.
    Diagnostics::Get().Deliver(finding);
}

JSONDeserializer::JSONDeserializer(const char* text, bool keepPlaces) {
    report.keepPlaces = keepPlaces;
    // Parsed in place, in a copy of the text: the document's strings point
    // into the copy instead of being copied once more.
    const size_t length = std::strlen(text);
    std::vector<char> buffer(text, text + length + 1);
    original = std::string_view(text, length);
    parsed = buffer.data();
    rapidjson::Document json;
    if (!ParseShallow(buffer.data(), json)) {
        // Nested too deeply for the recursive parser, or not valid JSON: the
        // iterative parser reads any depth in constant stack and reports
        // the first error.
        std::copy(text, text + length + 1, buffer.begin());
        json.ParseInsitu<rapidjson::kParseIterativeFlag>(buffer.data());
    }
    if (json.HasParseError()) {
        Diagnostic finding;
        finding.code = DiagnosticCodes::kJsonSyntax;
        Place(json.GetErrorOffset(), finding);
        const char* reason = rapidjson::GetParseError_En(json.GetParseError());
        finding.message = std::string("not valid JSON: ") + reason;
        Diagnostics::Get().Report(finding, LOG_TAG("JSONDeserializer::JSONDeserializer"),
                                  FormatText("Document is not valid JSON: %s (line %d, column %d; at byte %zu)", reason,
                                         finding.line, finding.column, json.GetErrorOffset()));
        return;
    }
    report.parsed = true;
    const Value* entries = json.IsObject() ? Member(json, "nodes") : nullptr;
    if (!entries || !entries->IsArray()) {
        Report(Severity::kError, DiagnosticCodes::kNoNodes, entries ? PlaceOfMember(json, entries) : nullptr, "",
               "the document has no \"nodes\" array; nothing is loaded",
               LOG_TAG("JSONDeserializer::JSONDeserializer"), "Document has no \"nodes\" array; nothing is loaded.");
        return;
    }
    // A node's own code (payloads, stub texts) logs its errors; while its
    // entry is read they are placed there.
    const auto logListener = Delegate::ForMember<JSONDeserializer, &JSONDeserializer::OnLog, LogMessage>(this);
    Logger::Get().AddSink(logListener);
    // Findings of the nodes' own code (a stub's analyzer) are the entry's.
    DiagnosticContext context([this](Diagnostic& finding) {
        if (finding.hasNode) return;
        if (finding.file.empty()) {
            Locate(nullptr, finding);
            return;
        }
        // About a file the entry names (an image that cannot be read): that
        // file is the place, and the entry's node what it is for.
        Diagnostic entry;
        Locate(nullptr, entry);
        finding.hasNode = entry.hasNode;
        finding.node = entry.node;
    });
    LOG_INFO("JSONDeserializer::JSONDeserializer", "Loading nodes...");
    indexById.Reserve(entries->Size());
    nodes.reserve(entries->Size());
    nodeIds.reserve(entries->Size());
    madeBy.reserve(entries->Size());
    entryArray = entries;
    for (rapidjson::SizeType i = 0; i < entries->Size(); ++i) CreateNode((*entries)[i], i);
    FindCycles();
    LOG_INFO("JSONDeserializer::JSONDeserializer", "Loading connections...");
    for (rapidjson::SizeType i = 0; i < entries->Size(); ++i) {
        unknownSlots = 0;
        ConnectSlots((*entries)[i], i);
        WarnOfNoOps((*entries)[i], i);
    }
    WarnOfDocument();
    Logger::Get().RemoveSink(logListener);
    LOG_INFO("JSONDeserializer::JSONDeserializer", "Loading done.");
}

void JSONDeserializer::CreateNode(const Value& object, size_t index) {
    BeginEntry(object, false, 0, nullptr, nullptr);
    if (!object.IsObject()) {
        Report(Severity::kError, DiagnosticCodes::kBadEntry, nullptr, "",
               FormatText("node entry %zu is not an object; skipped", index), LOG_TAG("JSONDeserializer::CreateNode"),
               FormatText("Node entry %zu is not an object; skipped.", index));
        return;
    }
    static constexpr std::array<std::string_view, 6> kEntryMembers = {"node",     "id",    "name",
                                                                      "position", "value", "slots"};
    const auto [className, idValue, nameValue, position, value, slots] = Members(object, kEntryMembers);
    if (!idValue || !idValue->IsInt()) {
        Report(Severity::kError, DiagnosticCodes::kBadEntry, PlaceOfMember(object, idValue), "",
               FormatText("node entry %zu: member \"id\" is missing or not a 32-bit integer; skipped", index),
               LOG_TAG("JSONDeserializer::CreateNode"),
               FormatText("Node entry %zu: member \"id\" is missing or not a 32-bit integer; skipped.", index));
        return;
    }
    const int32_t id = idValue->GetInt();
    BeginEntry(object, true, id, nullptr, nullptr);
    entryIds.push_back(id);
    if (!className || !className->IsString()) {
        Report(Severity::kError, DiagnosticCodes::kBadEntry, PlaceOfMember(object, className), "",
               "member \"node\" (the class) is missing or not a string; skipped",
               LOG_TAG("JSONDeserializer::CreateNode"),
               FormatText("Node %d: member \"node\" is missing or not a string; skipped.", id));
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
        std::vector<std::string> known = NodeRegistry::Get().DisplayNames();
        known.push_back("ghost");
        // "; did you mean "A"? The node is skipped." or "; the node is skipped."
        const std::string suggestion = DidYouMean(ClosestNames(className->GetString(), known));
        const std::string skipped = suggestion.empty() ? "; the node is skipped." : suggestion + " The node is skipped.";
        Report(Severity::kError, DiagnosticCodes::kUnknownClass, PlaceOf(*className), "",
               "unknown class \"" + std::string(className->GetString()) + "\"" + skipped,
               LOG_TAG("JSONDeserializer::CreateNode"),
               FormatText("Node %d: unknown class \"%s\" in member \"node\"; skipped.", id, className->GetString()));
        skippedIds.insert(id);
        NoteConnections(slots, index, id, nullptr);
        return;
    }
    BeginEntry(object, true, id, node.get(), nullptr);
    if (!skippedIds.empty()) skippedIds.erase(id);
    if (report.keepPlaces) {
        Diagnostic place;
        Locate(nullptr, place);
        report.places.push_back(NodePlace{node.get(), id, place.line, place.column});
    }
    const uint32_t place = indexById.Insert(id, static_cast<uint32_t>(nodes.size()));
    NodePtr earlier;  // the node of an earlier entry with the same id
    uint32_t earlierEntry = 0;
    if (place == nodes.size()) {
        nodes.push_back(node);
        nodeIds.push_back(id);
        madeBy.push_back(static_cast<uint32_t>(index));
    } else {
        earlier = std::move(nodes[place]);
        earlierEntry = madeBy[place];
        nodes[place] = node;
        madeBy[place] = static_cast<uint32_t>(index);
    }
    ++report.created;

    if (const Value* name = nameValue) {
        if (name->IsString()) {
            node->SetName(std::string(name->GetString(), name->GetStringLength()));
        } else {
            Report(Severity::kError, DiagnosticCodes::kBadMember, PlaceOfMember(object, name), "",
                   "member \"name\" is not a string; ignored", LOG_TAG("JSONDeserializer::CreateNode"),
                   FormatText("Node %d: member \"name\" is not a string; ignored.", id));
        }
    }
    if (earlier) ReportDuplicateId(object, idValue, *earlier, earlierEntry);
    if (position) {
        float xy[2];
        if (ReadVector(*position, 2, xy)) {
            node->SetPosition(xy[0], xy[1]);
        } else {
            Fault(DiagnosticCodes::kBadMember, VectorFault(object, position, 2), "",
                  "member \"position\" needs numbers \"x\" and \"y\"; ignored", LOG_TAG("JSONDeserializer::CreateNode"));
        }
    }

    // Payloads go by the exact class: classes derived from these read nothing.
    // Each class has one value type, which spares most comparisons of classes.
    const Node& exact = *node;
    const std::type_info& type = typeid(exact);
    const ValueType valueType = node->GetValueType();
    if (valueType == kFloat && type == typeid(StaticValueNode<kFloat>)) {
        if (value && value->IsNumber()) {
            static_cast<StaticValueNode<kFloat>&>(*node).SetValue(SaturatedFloat(value->GetDouble()));
        } else {
            Fault(DiagnosticCodes::kBadValue, PlaceOfMember(object, value), "",
                  "member \"value\" is missing or not a number; the value stays 0",
                  LOG_TAG("JSONDeserializer::CreateNode"));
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
            Fault(DiagnosticCodes::kBadValue, VectorFault(object, value, components), "",
                  FormatText("member \"value\" is missing or not a vector object with numbers %s; the value stays "
                             "zero",
                             components == 2 ? "x, y" : components == 3 ? "x, y, z" : "x, y, z, w"),
                  LOG_TAG("JSONDeserializer::CreateNode"));
        }
    } else if (valueType == kFloat && type == typeid(FloatSplineNode)) {
        DeserializeSpline(object, static_cast<FloatSplineNode&>(*node));
    } else if (valueType == kNone && type == typeid(StubNode)) {
        DeserializeStub(object, static_cast<StubNode&>(*node));
    } else if (valueType == kTexture && type == typeid(TextureNode)) {
        PayloadFindings findings;
        DeserializeTexturePayload(object, id, static_cast<TextureNode&>(*node), findings);
        ReportPayload(object, findings);
    } else if (valueType == kNone && type == typeid(StaticMeshNode)) {
        PayloadFindings findings;
        DeserializeMeshPayload(object, id, static_cast<StaticMeshNode&>(*node), findings);
        ReportPayload(object, findings);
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
        out[i] = SaturatedFloat(member->GetDouble());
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
                entryObject = nullptr;
                BeginEntry(Value(), true, nodeIds[frame.node], nodes[frame.node].get(), nullptr);
                DiagnosticNode through{nodeIds[edge.to], nodes[edge.to]->GetName(), ClassNameOf(*nodes[edge.to])};
                Report(Severity::kError, DiagnosticCodes::kCycle, edge.slot - 1, edge.slot,
                       FormatText("slot \"%s\" would depend on itself through %s: connection cycle; that connection is "
                              "refused",
                              edge.slot, DescribeNode(through).c_str()),
                       LOG_TAG("JSONDeserializer::FindCycles"),
                       FormatText("Node %d (\"%s\"): slot \"%s\" would depend on itself through node %d (\"%s\"): "
                              "connection cycle; that connection is refused.",
                              nodeIds[frame.node], NameOf(*nodes[frame.node]), edge.slot, nodeIds[edge.to],
                              NameOf(*nodes[edge.to])));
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
    NodePtr* found = FindNode(id);
    if (!found) return;  // reported when it was skipped
    NodePtr node = *found;
    BeginEntry(object, true, id, node.get(), nullptr);
    if (!slots) return;
    if (!slots->IsObject()) {
        Report(Severity::kError, DiagnosticCodes::kBadMember, PlaceOfMember(object, slots), "",
               "member \"slots\" is not an object; ignored", LOG_TAG("JSONDeserializer::ConnectSlots"),
               FormatText("Node %d: member \"slots\" is not an object; ignored.", id));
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
        // A parameter whose metadata line could not be read: that line's
        // error says it, and this follows from it.
        const auto* stub = dynamic_cast<const StubNode*>(&node);
        if (stub && stub->GetMetadata() && stub->GetMetadata()->Lost(name)) {
            {
                const TakenLogLines logged;
                LOG_ERROR("JSONDeserializer::ConnectSlot", "No such slot: %s", slotName);
            }
            Diagnostic finding;
            finding.severity = Severity::kNote;
            finding.code = DiagnosticCodes::kUnknownSlot;
            finding.cause = DiagnosticCodes::kStubMetadata;
            Locate(slotName - 1, finding);
            finding.slot = slotName;
            finding.stub = stub->GetMetadata()->name;
            finding.message = "no slot \"" + std::string(name) +
                              "\": the line of its stub text that would declare it has an error (see above)";
            Diagnostics::Get().Deliver(finding);
            return;
        }
        ++unknownSlots;
        // A Solid Material's slots are its library stub's parameters: without
        // a stub library it has none, for that one cause.
        const DiagnosticContext cause([&node](Diagnostic& finding) {
            if (TheStubLibrary != nullptr && dynamic_cast<const SolidMaterial*>(&node) != nullptr)
                finding.cause = TheStubLibrary->MissingLibraryCause();
        });
        Report(Severity::kError, DiagnosticCodes::kUnknownSlot, slotName - 1, slotName,
               "no slot \"" + std::string(name) + "\"" + DidYouMean(ClosestNames(name, SlotNamesOf(node))),
               LOG_TAG("JSONDeserializer::ConnectSlot"), FormatText("No such slot: %s", slotName));
        return;
    }
    if (!slotObject.IsObject()) {
        Report(Severity::kError, DiagnosticCodes::kBadMember, slotName - 1, slotName,
               FormatText("slot \"%s\" is not an object; skipped", slotName), LOG_TAG("JSONDeserializer::ConnectSlot"),
               FormatText("Node %d: slot \"%s\" is not an object; skipped.", id, slotName));
        return;
    }
    static constexpr std::array<std::string_view, 3> kSlotMembers = {"ghost", "connect", "default"};
    const auto [ghost, connect, defaultValue] = Members(slotObject, kSlotMembers);
    if (ghost) {
        if (!ghost->IsBool())
            Fault(DiagnosticCodes::kBadMember, PlaceOfMember(slotObject, ghost), slotName,
                  FormatText("slot \"%s\": \"ghost\" is not a boolean; taken as false", slotName),
                  LOG_TAG("JSONDeserializer::ConnectSlot"));
        slot->SetGhost(ghost->IsTrue());
    }
    if (connect) {
        if (connect->IsArray() != slot->IsMulti()) {
            Report(Severity::kError, DiagnosticCodes::kMultiSingleMismatch, PlaceOfMember(slotObject, connect), slotName,
                   slot->IsMulti() ? FormatText("slot \"%s\" takes several nodes: \"connect\" must be an array", slotName)
                                   : FormatText("slot \"%s\" takes one node: \"connect\" must be a single id", slotName),
                   LOG_TAG("JSONDeserializer::ConnectSlot"), FormatText("Multi/single slot mismatch: %s", slotName));
            return;
        }
        auto connectOne = [&](const Value& target) {
            if (!target.IsInt()) {
                Report(Severity::kError, DiagnosticCodes::kBadMember, PlaceOf(target) ? PlaceOf(target) : slotName - 1,
                       slotName, FormatText("slot \"%s\": \"connect\" needs node ids (integers); one entry is skipped",
                                        slotName),
                       LOG_TAG("JSONDeserializer::ConnectSlot"),
                       FormatText("Node %d: slot \"%s\": \"connect\" needs node ids (integers); one entry is skipped.",
                              id, slotName));
                return;
            }
            if (!refused.empty() && refused.count({index, slotName, target.GetInt()})) return;  // reported as a cycle
            if (const NodePtr* connected = ConnectedNode(id, slotName, target)) {
                if (slot->Connect(*connected)) {
                    ++report.connected;
                } else if (*connected && !slot->AcceptsNode(*connected)) {
                    RefusedConnection(*slot, slotName, target.GetInt(), **connected);
                }
            }
        };
        if (connect->IsArray()) {
            for (const Value& target : connect->GetArray()) connectOne(target);
        } else {
            connectOne(*connect);
        }
    }
    ReadDefault(id, slotName, *slot, slotObject, defaultValue);
}

const NodePtr* JSONDeserializer::ConnectedNode(int ownerId, const char* slotName, const Value& idValue) {
    const int32_t target = idValue.GetInt();
    if (const NodePtr* found = FindNode(target)) return found;
    // One cause, one error: a connection to a node skipped for its own
    // error is a note under that error.
    if (skippedIds.count(target)) {
        Report(Severity::kNote, DiagnosticCodes::kSkippedNode, slotName - 1, slotName,
               FormatText("slot \"%s\": node %d was skipped (see above); not connected", slotName, target),
               LOG_TAG("JSONDeserializer::ConnectSlot"),
               FormatText("Node %d: slot \"%s\": node %d was skipped (see above); not connected.", ownerId, slotName,
                      target));
    } else {
        Report(Severity::kError, DiagnosticCodes::kNoSuchNode, slotName - 1, slotName,
               FormatText("slot \"%s\": no node has id %d; not connected", slotName, target),
               LOG_TAG("JSONDeserializer::ConnectSlot"),
               FormatText("Node %d: slot \"%s\": no node has id %d; not connected.", ownerId, slotName, target));
    }
    return nullptr;
}

void JSONDeserializer::ReadDefault(int id, const char* slotName, Slot& slot, const Value& slotObject,
                                   const Value* value) {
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
        Report(Severity::kError, DiagnosticCodes::kMissingDefault, slotName - 1, slotName,
               FormatText("slot \"%s\": member \"default\" is missing; the slot keeps its default", slotName),
               LOG_TAG("JSONDeserializer::ReadDefault"),
               FormatText("Node %d: slot \"%s\": member \"default\" is missing; the slot keeps its default.", id,
                      slotName));
        return;
    }
    if (type == kString) {
        if (value->IsString()) {
            static_cast<ValueSlot<kString>&>(slot).SetDefault(std::string(value->GetString(), value->GetStringLength()));
            return;
        }
    } else if (type == kFloat) {
        if (value->IsNumber()) {
            static_cast<ValueSlot<kFloat>&>(slot).SetDefault(SaturatedFloat(value->GetDouble()));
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
    Report(Severity::kError, DiagnosticCodes::kBadDefault,
           type == kString || type == kFloat ? PlaceOfMember(slotObject, value)
                                             : VectorFault(slotObject, value, FloatCount(type)),
           slotName, FormatText("slot \"%s\": \"default\" is not %s; ignored", slotName, DefaultShape(type).c_str()),
           LOG_TAG("JSONDeserializer::ReadDefault"),
           FormatText("Node %d: slot \"%s\": \"default\" is not %s; ignored.", id, slotName,
                  DefaultShape(type).c_str()));
}

void JSONDeserializer::DeserializeSpline(const Value& object, FloatSplineNode& spline) {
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
            Fault(DiagnosticCodes::kBadSplineKey, PlaceOfMember(object, keys), "",
                  FormatText("member \"%s\" is not an array of keys; ignored", componentName),
                  LOG_TAG("JSONDeserializer::DeserializeSpline"));
            continue;
        }
        spline.components[component].keys.reserve(spline.components[component].keys.size() + keys->Size());
        // Keys are kept sorted by time; written in another order with their
        // tangents set by hand, the curve is not the one the order suggests.
        float previousTime = -INFINITY;
        int outOfOrder = -1;
        bool handTangents = false;
        for (rapidjson::SizeType k = 0; k < keys->Size(); ++k) {
            const Value& key = (*keys)[k];
            std::array<const Value*, 5> members{};
            if (key.IsObject()) members = Members(key, kKeyMembers);
            const Value* time = members[0];
            const Value* value = members[1];
            if (!time || !value || !time->IsNumber() || !value->IsNumber()) {
                // At the member that is no number, or else at the key.
                const char* at = time && !time->IsNumber()     ? PlaceOfMember(key, time)
                                 : value && !value->IsNumber() ? PlaceOfMember(key, value)
                                                               : PlaceOf(key);
                Fault(DiagnosticCodes::kBadSplineKey, at ? at : PlaceOfMember(object, keys), "",
                      FormatText("key %u of \"%s\" needs numbers \"time\" and \"value\"; skipped", k, componentName),
                      LOG_TAG("JSONDeserializer::DeserializeSpline"));
                continue;
            }
            const float keyTime = SaturatedFloat(time->GetDouble());
            if (keyTime < previousTime && outOfOrder < 0) outOfOrder = static_cast<int>(k);
            previousTime = std::max(previousTime, keyTime);
            if (!members[2] || !members[2]->IsTrue()) handTangents = true;
            int index = spline.AddKey(component, keyTime, SaturatedFloat(value->GetDouble()));
            bool flags[3];
            for (int f = 0; f < 3; ++f) {
                const Value* flag = members[2 + f];
                if (!flag || !flag->IsBool()) {
                    Fault(DiagnosticCodes::kBadSplineKey, flag ? PlaceOfMember(key, flag) : PlaceOf(key), "",
                          FormatText("key %u of \"%s\": \"%s\" is missing or not a boolean; taken as false", k,
                                     componentName, kKeyMembers[2 + f].data()),
                          LOG_TAG("JSONDeserializer::DeserializeSpline"));
                }
                flags[f] = flag && flag->IsTrue();
            }
            spline.SetAutoTangent(component, index, flags[0]);
            spline.SetBreakpoint(component, index, flags[1]);
            spline.SetLinear(component, index, flags[2]);
        }
        if (outOfOrder >= 0 && handTangents) {
            Diagnostic finding;
            finding.severity = Severity::kWarning;
            finding.code = DiagnosticCodes::kSplineOrder;
            // At the first key that comes before an earlier one.
            const char* at = PlaceOf((*keys)[static_cast<rapidjson::SizeType>(outOfOrder)]);
            Locate(at ? at : PlaceOfMember(object, keys), finding);
            finding.message = FormatText("keys of \"%s\" are not in time order (key %d comes before an earlier one) and "
                                     "\"autotangent\" is off: they are played sorted by time, which changes the "
                                     "curve; write them in time order",
                                     componentName, outOfOrder);
            Diagnostics::Get().Deliver(finding);
        }
    }
}

void JSONDeserializer::DeserializeStub(const Value& object, StubNode& stub) {
    const Value* source = Member(object, "source");
    if (!source || !source->IsString()) {
        Fault(DiagnosticCodes::kStubSource, PlaceOfMember(object, source), "",
              "member \"source\" is missing or not a string; the stub is empty",
              LOG_TAG("JSONDeserializer::DeserializeStub"));
        return;
    }
    // Findings about the text, now and after the load, are placed at its
    // member, with the line of the text they are about.
    textPlace = PlaceOfMember(object, source);
    if (report.keepPlaces && !report.places.empty()) {
        Diagnostic place;
        Locate(textPlace, place);
        report.places.back().textLine = place.line;
        report.places.back().textColumn = place.column;
    }
    // The stub analyses its text at once, so its parameter slots exist
    // before the second pass connects them.
    stub.SetText(std::string(source->GetString(), source->GetStringLength()));
    stub.Evaluate();
    textPlace = nullptr;
}

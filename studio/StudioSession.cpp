/*
 * Carries out the studio's commands, read line by line from a control file or FIFO. Perform parses
 * and checks each line and turns it into a StudioEdit; Apply then performs it twice, on the
 * document's text through the DocumentEditor (saved to "demo.lumo") and on the live node graph
 * through a change closure, keeping both in step. Each edit that changed the text pushes an
 * undo/redo pair of closures onto steps, whose position stepsDone moves together with the editor's
 * own undo stack. Before every write the file on disk is compared with the editor's text, and a
 * file changed by someone else is reloaded instead. Every command, applied or refused, is reported
 * as an "edit" event.
 */
#include "studio/StudioSession.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>

#include "core/PartialFile.h"
#include "core/System.h"
#include "graph/NodeRegistry.h"
#include "graph/ValueNode.h"
#include "loader/ControlLine.h"
#include "loader/EnumMapper.h"
#include "nodes/animation/FloatSplineNode.h"
#include "startup/SessionEvents.h"

namespace {

// A line longer than this is no command (and is not kept whole).
constexpr size_t kMaxLine = 1 << 20;

// Values beyond the float range map to the matching infinity rather than going through the
// narrowing cast, e.g. 1e40 becomes INFINITY; values in range round to the nearest float.
float ToFloat(double value) {
    if (value > FLT_MAX) return INFINITY;
    if (value < -FLT_MAX) return -INFINITY;
    return static_cast<float>(value);
}

// Only the reason is set; every other member of the outcome keeps its default.
EditOutcome Refused(std::string reason) {
    EditOutcome outcome;
    outcome.reason = std::move(reason);
    return outcome;
}

// "ghost" for a ghost node, otherwise the registered class's display name, or "?" when the
// registry finds no class for the node.
std::string ClassOf(const Node& node) {
    if (node.IsGhost()) return "ghost";
    const NodeClass* record = NodeRegistry::Get().FindByType(node);
    return record ? record->displayName : "?";
}

// "node 7 ("ground", Solid Material)", as messages name a node.
std::string Named(int id, const Node& node) {
    return "node " + std::to_string(id) + " (\"" + node.GetName() + "\", " + ClassOf(node) + ")";
}

// The value type whose default a slot takes from documents, or kNone.
ValueType DefaultType(const Slot& slot) {
    // A slot that accepts kNone gets no default at all; otherwise the first accepted type in the
    // order float, vec2, vec3, vec4, string wins, so a slot taking both kFloat and kVec3 is edited
    // as a float.
    if (slot.HasValueType(kNone)) return kNone;
    for (ValueType type : {kFloat, kVec2, kVec3, kVec4, kString})
        if (slot.HasValueType(type)) return type;
    return kNone;
}

// The shape named in refusals, e.g. "slot \"color\" of node 3 (...) takes an array of 3 numbers".
const char* Shape(ValueType type) {
    switch (type) {
    case kFloat: return "a number or a bool";
    case kVec2: return "an array of 2 numbers";
    case kVec3: return "an array of 3 numbers";
    case kVec4: return "an array of 4 numbers";
    case kString: return "a string";
    default: return "nothing";
    }
}

// `value` as a value of `type`: a bool is 1 or 0 in a float (a flag slot).
bool Convert(const DocumentValue& value, ValueType type, DocumentValue& converted, float* numbers) {
    // A string type passes only a string and leaves `numbers` untouched. For the number types, a
    // single number or a vector of exactly FloatCount components is needed, every component
    // finite, each narrowed through ToFloat into `numbers`. Example: true for a kFloat slot
    // becomes 1 and numbers[0] is 1; a two-element array for kVec3 is refused.
    converted = value;
    if (type == kFloat && value.kind == DocumentValue::kBool) converted = DocumentValue::Number(value.flag ? 1 : 0);
    if (type == kString) return value.kind == DocumentValue::kString;
    const int count = FloatCount(type);
    if (count == 1 && converted.kind != DocumentValue::kNumber) return false;
    if (count > 1 && (converted.kind != DocumentValue::kVector || converted.count != count)) return false;
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(converted.numbers[i])) return false;
        numbers[i] = ToFloat(converted.numbers[i]);
    }
    return true;
}

// The live change of a value of type N: to `numbers` and back.
template <ValueType N>
ValueOf<N> FromFloats(const float* numbers) {
    // Only as many entries of `numbers` as the type has components are read.
    if constexpr (N == kFloat) return numbers[0];
    if constexpr (N == kVec2) return Vec2{numbers[0], numbers[1]};
    if constexpr (N == kVec3) return Vec3{numbers[0], numbers[1], numbers[2]};
    if constexpr (N == kVec4) return Vec4{numbers[0], numbers[1], numbers[2], numbers[3]};
}

// Captures the slot's current default as `old` when the closures are built, so `back` restores the
// value from before this edit. The static_cast relies on Apply having picked N from the slot's own
// value type through DefaultType. `node` is captured so the node lives as long as the closures
// that hold the raw slot pointer.
template <ValueType N>
void DefaultChange(const NodePtr& node, Slot& slot, const float* numbers, std::function<void()>& change,
                   std::function<void()>& back) {
    auto* target = static_cast<ValueSlot<N>*>(&slot);
    const auto old = target->DefaultValue();
    const auto now = FromFloats<N>(numbers);
    change = [node, target, now] { target->SetDefault(now); };
    back = [node, target, old] { target->SetDefault(old); };
}

// The static_pointer_cast is valid only because Apply picked N by matching the node's exact
// dynamic type to StaticValueNode<N>; `back` restores the value the node held when the edit was
// built.
template <ValueType N>
void ValueChange(const NodePtr& node, const float* numbers, std::function<void()>& change,
                 std::function<void()>& back) {
    auto value = std::static_pointer_cast<StaticValueNode<N>>(node);
    const auto old = value->Value();
    const auto now = FromFloats<N>(numbers);
    change = [value, now] { value->SetValue(now); };
    back = [value, old] { value->SetValue(old); };
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

// Starts the editor from the file on disk, and starts it again after every reload the live session
// makes, so the text edited is always the one playing.
StudioSession::StudioSession(ProductionSession& session, LiveSession& live, SessionEvents& events)
    : session(session), live(live), events(events) {
    Reread();
    live.SetReloadListener([this](bool) { Reread(); });
}

// The listener captures `this`, so it is removed before the object goes away.
StudioSession::~StudioSession() {
    live.SetReloadListener(nullptr);
    if (control >= 0) close(control);
}

// A missing or unreadable file gives an empty text. A fresh editor has no undo history, so the
// graph closures in `steps` are dropped too, keeping the two histories the same length.
void StudioSession::Reread() {
    editor = std::make_unique<DocumentEditor>(System::ReadFileQuietly(kDemoDocument).value_or(""));
    live.SetOwnDocumentText(editor->Text());
    steps.clear();
    stepsDone = 0;
}

// The descriptor is -1 until this succeeds, which TakeCommands takes as "no control".
bool StudioSession::OpenControl(const std::string& path, std::string& error) {
    // Not blocking: a FIFO opens before anyone writes to it, and is read
    // as far as it has come.
    control = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (control < 0) {
        error = "cannot read \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Reads everything that has arrived without waiting and performs each complete line; a trailing
// partial line stays in `pending` for the next call. Returns false only after a "quit" line, true
// otherwise, including when there is no control at all.
bool StudioSession::TakeCommands(uint32_t frame) {
    if (control < 0) return true;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(control, buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than taken as the end of input.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // no more for now (a FIFO without a writer, a file at its end)
        pending.append(buffer, static_cast<size_t>(got));
        size_t start = 0;
        // Walks the newline-ended lines in `pending`, `start` moving past each one: "a\nb\nc"
        // performs "a" and "b" and keeps "c".
        for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
            std::string line = pending.substr(start, end - start);
            start = end + 1;
            // Carriage returns before the newline are dropped, and lines of only spaces and tabs
            // are skipped without any event.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            if (!Perform(line, frame)) {
                // After "quit" the lines performed are erased, while the text after the quit line
                // stays pending and is not read further in this call.
                pending.erase(0, start);
                return false;
            }
        }
        pending.erase(0, start);
        // A partial line that grew past kMaxLine without a newline is reported by its first 80
        // characters and discarded; text of that line arriving later is read as a new line.
        if (pending.size() > kMaxLine) {
            events.Edit("", pending.substr(0, 80), false, "a line longer than 1 MiB; dropped", frame);
            pending.clear();
        }
    }
    return true;
}

// Returns false only for "quit". Each line writes exactly one "edit" event, applied or refused,
// and a successful "select" also writes a "select" event. Commands that touch no node are handled
// first; the rest are turned into a StudioEdit for Apply.
bool StudioSession::Perform(const std::string& text, uint32_t frame) {
    ControlLine line;
    std::string error;
    if (!ParseControlLine(text, line, error)) {
        events.Edit("", text, false, error, frame);
        return true;
    }
    const auto refuse = [&](const std::string& reason) {
        events.Edit(line.cmd, text, false, reason, frame);
        return true;
    };
    // A whole number in the int range, or -1 when there is none.
    const auto whole = [&](const char* name, int& out) {
        const auto found = line.numbers.find(name);
        // 3.0 passes; 3.5, a value outside the int range or NaN (which never equals its floor) is
        // refused.
        if (found == line.numbers.end() || std::floor(found->second) != found->second ||
            found->second < INT32_MIN || found->second > INT32_MAX)
            return false;
        out = static_cast<int>(found->second);
        return true;
    };
    const auto number = [&](const char* name, double& out) {
        const auto found = line.numbers.find(name);
        // A number that is not finite counts as missing.
        if (found == line.numbers.end() || !std::isfinite(found->second)) return false;
        out = found->second;
        return true;
    };
    const std::string& cmd = line.cmd;
    static const char* const kCommands[] = {"seek", "play", "pause", "loop", "select", "set",  "name",
                                            "key",  "flag", "deleteKey", "move", "undo",   "redo", "quit"};
    // An unknown name is refused before any of its members are looked at.
    if (std::find(std::begin(kCommands), std::end(kCommands), cmd) == std::end(kCommands))
        return refuse("no command \"" + cmd +
                      "\" (seek, play, pause, loop, select, set, name, key, flag, deleteKey, move, undo, redo, "
                      "quit)");
    if (cmd == "quit") {
        events.Edit(cmd, text, true, "", frame);
        return false;
    }
    if (cmd == "play" || cmd == "pause") {
        live.SetPaused(cmd == "pause");
        events.Edit(cmd, text, true, "", frame);
        return true;
    }
    if (cmd == "seek") {
        double beat = 0;
        if (!number("beat", beat)) return refuse("\"seek\" needs a number \"beat\"");
        live.SeekTo(beat);
        events.Edit(cmd, text, true, "", frame);
        return true;
    }
    if (cmd == "loop") {
        // Between "from" and "to"; without them, no loop.
        double from = 0, to = 0;
        // The loop is given when either end is present; then both must be finite numbers with "to"
        // greater than "from", so from 8, to 4 is refused.
        const bool given = line.HasNumber("from") || line.HasNumber("to");
        if (given && (!number("from", from) || !number("to", to) || !(to > from)))
            return refuse("\"loop\" needs numbers \"from\" and \"to\", \"to\" after \"from\" (or neither: no loop)");
        // With neither end given both ends are 0, an empty range, which turns looping off.
        live.SetLoop(from, given ? to : from);
        events.Edit(cmd, text, true, "", frame);
        return true;
    }
    if (cmd == "undo" || cmd == "redo") {
        const EditOutcome outcome = cmd == "undo" ? Undo(frame) : Redo(frame);
        events.Edit(cmd, text, outcome.applied, outcome.reason, frame);
        return true;
    }
    // Every command left needs a node id, which must be an integer in the int range.
    StudioEdit edit;
    if (!whole("node", edit.node)) return refuse("\"" + cmd + "\" needs a whole number \"node\" (a node's id)");
    if (cmd == "select") {
        if (!Select(edit.node)) return refuse("no node has id " + std::to_string(edit.node));
        events.Edit(cmd, text, true, "", frame);
        return true;
    }
    if (cmd == "set") {
        // A null "slot" means the value node's own value (kSetValue) and takes precedence over a
        // string "slot", which names the slot whose default is set.
        const bool own = line.nulls.count("slot") != 0;
        const auto slot = line.strings.find("slot");
        if (!own && slot == line.strings.end())
            return refuse("\"set\" needs \"slot\": a slot's name, or null for a value node's own value");
        if (!line.hasValue) return refuse("\"set\" needs a \"value\"");
        edit.kind = own ? StudioEdit::kSetValue : StudioEdit::kSetDefault;
        if (!own) edit.slot = slot->second;
        edit.value = line.value;
    } else if (cmd == "name") {
        const auto name = line.strings.find("name");
        if (name == line.strings.end()) return refuse("\"name\" needs a string \"name\"");
        edit.kind = StudioEdit::kSetName;
        edit.text = name->second;
    } else if (cmd == "key" || cmd == "deleteKey" || cmd == "flag") {
        const auto component = line.strings.find("component");
        // No "component" means component 0; an unknown name gets a negative code and is refused,
        // which can only happen when the member was given.
        edit.component = component == line.strings.end() ? 0 : SplineComponentNames().Code(component->second);
        if (edit.component < 0)
            return refuse("no spline component \"" + component->second +
                          "\" (base, noise, beat_spike_frequency, beat_spike_intensity, beat_quantizer)");
        // With "index", "key" moves that key; without it, "key" adds one. "deleteKey" and "flag"
        // must have the index.
        const bool indexed = line.HasNumber("index");
        if (indexed && !whole("index", edit.index)) return refuse("\"index\" is not a whole number");
        if (cmd == "deleteKey" || cmd == "flag") {
            if (!indexed) return refuse("\"" + cmd + "\" needs the key's \"index\"");
            edit.kind = cmd == "flag" ? StudioEdit::kSetKeyFlag : StudioEdit::kDeleteKey;
        }
        if (cmd == "flag") {
            const auto flag = line.strings.find("flag");
            if (flag == line.strings.end()) return refuse("\"flag\" needs \"flag\": autotangent, breakpoint or linear");
            // The flag's new state must be a JSON bool, not a number.
            if (!line.hasValue || line.value.kind != DocumentValue::kBool)
                return refuse("\"flag\" needs a \"value\" true or false");
            edit.text = flag->second;
            edit.flag = line.value.flag;
        } else if (cmd == "key") {
            if (!number("time", edit.time) || !number("value", edit.keyValue))
                return refuse("\"key\" needs numbers \"time\" and \"value\"");
            edit.kind = indexed ? StudioEdit::kMoveKey : StudioEdit::kAddKey;
        }
    } else if (cmd == "move") {
        if (!number("x", edit.x) || !number("y", edit.y)) return refuse("\"move\" needs numbers \"x\" and \"y\"");
        edit.kind = StudioEdit::kMove;
    }
    // Checks that need the node itself (its slots, class, keys) are left to Apply.
    const EditOutcome outcome = Apply(edit, frame);
    events.Edit(cmd, text, outcome.applied, outcome.reason, frame);
    return true;
}

// Ids come from the place list recorded at load, so with an empty list no id is known. The id
// gives a raw node pointer, which is matched against DemoNodes to get the owning pointer; if
// several places share an id the last one wins. Null when no place has the id or its node is no
// longer among the document's nodes.
NodePtr StudioSession::NodeById(int id) const {
    const Node* found = nullptr;
    for (const NodePlace& place : session.DemoPlaces())
        if (place.id == id) found = place.node;
    if (!found) return nullptr;
    for (const NodePtr& node : session.DemoNodes())
        if (node.get() == found) return node;
    return nullptr;
}

bool StudioSession::Select(int node) {
    const NodePtr found = NodeById(node);
    if (!found) return false;
    // The selection changes only for an id that names a node.
    selected = node;
    events.Select(node, found->GetName(), ClassOf(*found));
    return true;
}

bool StudioSession::FileUnchanged(EditOutcome& outcome) {
    // Compares the whole file with the editor's text; a file that cannot be read compares unequal
    // and so counts as changed.
    if (System::ReadFileQuietly(kDemoDocument) == editor->Text()) return true;
    events.Conflict(kDemoDocument);
    // Whatever the file holds now is the author's: it plays if it loads,
    // and the editor starts from it.
    live.ReloadDocument();
    // Reread also drops the undo history, since the steps described a text that is no longer
    // there.
    Reread();
    outcome = Refused(std::string(kDemoDocument) +
                      " changed on disk since the studio read it: reloaded it; the edit was not applied");
    return false;
}

bool StudioSession::Save(EditOutcome& outcome) {
    const auto started = std::chrono::steady_clock::now();
    std::string error;
    // Said before the write, so that the change the write makes is known
    // as this program's own whenever the watcher tells of it.
    live.SetOwnDocumentText(editor->Text());
    // On failure the own text was already set to the new text; the callers set it back after
    // rolling the editor back.
    if (!System::WriteFileAtomically(kDemoDocument, editor->Text(), error)) {
        outcome = Refused(error);
        return false;
    }
    // The time reported covers announcing the text and the write together.
    events.Saved(kDemoDocument, Seconds(started));
    return true;
}

// Works in phases. First it checks the edit against the node and builds three closures: `change`
// for the live graph, `back` to undo it there, and `text` for the editor. Then it checks the file
// on disk, edits the text, saves, and only after a successful save changes the live graph. A text
// edit that leaves the editor's undo depth unchanged is neither saved nor recorded, but `change`
// still runs. A failed save rolls the editor back, leaving file and graph as they were.
EditOutcome StudioSession::Apply(const StudioEdit& edit, uint32_t) {
    const NodePtr node = NodeById(edit.node);
    if (!node) return Refused("no node has id " + std::to_string(edit.node) + " in the production playing");
    std::function<void()> change, back;
    std::function<EditOutcome()> text;
    const std::string named = Named(edit.node, *node);
    const Node& exact = *node;
    // The dynamic type, so only exact classes match below, never subclasses.
    const std::type_info& type = typeid(exact);
    float numbers[4] = {};
    DocumentValue value;

    switch (edit.kind) {
    case StudioEdit::kSetDefault: {
        Slot* slot = node->FindSlot(edit.slot);
        if (!slot) return Refused(named + " has no slot \"" + edit.slot + "\"");
        const ValueType slotType = DefaultType(*slot);
        if (slotType == kNone) return Refused("slot \"" + edit.slot + "\" of " + named + " takes no default");
        if (!Convert(edit.value, slotType, value, numbers))
            return Refused("slot \"" + edit.slot + "\" of " + named + " takes " + Shape(slotType));
        // At most one of these matches; a string has no form in FromFloats and is handled on its
        // own below.
        if (slotType == kFloat) DefaultChange<kFloat>(node, *slot, numbers, change, back);
        if (slotType == kVec2) DefaultChange<kVec2>(node, *slot, numbers, change, back);
        if (slotType == kVec3) DefaultChange<kVec3>(node, *slot, numbers, change, back);
        if (slotType == kVec4) DefaultChange<kVec4>(node, *slot, numbers, change, back);
        if (slotType == kString) {
            auto* target = static_cast<ValueSlot<kString>*>(slot);
            const std::string old = target->DefaultValue();
            const std::string now = value.text;
            change = [node, target, now] { target->SetDefault(now); };
            back = [node, target, old] { target->SetDefault(old); };
        }
        // The editor gets the converted value, so true for a float slot is written into the
        // document as 1.
        text = [&] { return editor->SetDefault(edit.node, edit.slot, value); };
        break;
    }
    case StudioEdit::kSetValue: {
        ValueType valueType = kNone;
        // The exact StaticValueNode instantiation decides the value type; any other node, a string
        // value node among them, is refused.
        for (ValueType t : {kFloat, kVec2, kVec3, kVec4})
            if ((t == kFloat && type == typeid(StaticValueNode<kFloat>)) ||
                (t == kVec2 && type == typeid(StaticValueNode<kVec2>)) ||
                (t == kVec3 && type == typeid(StaticValueNode<kVec3>)) ||
                (t == kVec4 && type == typeid(StaticValueNode<kVec4>)))
                valueType = t;
        if (valueType == kNone) return Refused(named + " has no value of its own (not a Float, Vec2, Vec3 or Vec4)");
        if (!Convert(edit.value, valueType, value, numbers))
            return Refused(named + " takes " + Shape(valueType));
        if (valueType == kFloat) ValueChange<kFloat>(node, numbers, change, back);
        if (valueType == kVec2) ValueChange<kVec2>(node, numbers, change, back);
        if (valueType == kVec3) ValueChange<kVec3>(node, numbers, change, back);
        if (valueType == kVec4) ValueChange<kVec4>(node, numbers, change, back);
        text = [&] { return editor->SetValue(edit.node, value); };
        break;
    }
    case StudioEdit::kMove: {
        // Positions are kept in whole units.
        const double x = std::floor(edit.x), y = std::floor(edit.y);
        // floor turns 3.7 into 3 and -3.2 into -4; a position more than a billion units from 0 on
        // either axis is refused.
        if (std::fabs(x) > 1e9 || std::fabs(y) > 1e9) return Refused("the position is out of range");
        const NodePosition old = node->GetPosition();
        change = [node, x, y] { node->SetPosition(static_cast<float>(x), static_cast<float>(y)); };
        back = [node, old] { node->SetPosition(old.x, old.y); };
        text = [&, x, y] { return editor->SetPosition(edit.node, x, y); };
        break;
    }
    case StudioEdit::kSetName: {
        const std::string old = node->GetName();
        const std::string now = edit.text;
        change = [node, now] { node->SetName(now); };
        back = [node, old] { node->SetName(old); };
        text = [&] { return editor->SetName(edit.node, edit.text); };
        break;
    }
    case StudioEdit::kAddKey:
    case StudioEdit::kMoveKey:
    case StudioEdit::kDeleteKey:
    case StudioEdit::kSetKeyFlag: {
        if (type != typeid(FloatSplineNode)) return Refused(named + " is not a Float Spline");
        if (edit.component < 0 || edit.component >= FloatSplineNode::kComponentCount)
            return Refused("no spline component " + std::to_string(edit.component));
        // Range checks before ToFloat: a key's time must lie within ±1e9 and its value within
        // ±1e30.
        const bool placed = edit.kind == StudioEdit::kAddKey || edit.kind == StudioEdit::kMoveKey;
        if (placed && (std::fabs(edit.time) > 1e9 || std::fabs(edit.keyValue) > 1e30))
            return Refused("the key's time or value is out of range");
        auto spline = std::static_pointer_cast<FloatSplineNode>(node);
        const int c = edit.component;
        // The whole key list is copied, so `back` can restore it with SetKeys whatever `change`
        // did to it.
        const std::vector<SplineKey> old = spline->components[c].keys;
        const int count = static_cast<int>(old.size());
        // Every key edit but an add names an existing key: with 3 keys, indices 0 to 2 pass and 3
        // is refused.
        if (edit.kind != StudioEdit::kAddKey && (edit.index < 0 || edit.index >= count))
            return Refused(named + ": component \"" + SplineComponentNames().Name(c) + "\" has no key " +
                           std::to_string(edit.index) + " (it has " + std::to_string(count) + ")");
        if (edit.kind == StudioEdit::kSetKeyFlag && edit.text != "autotangent" && edit.text != "breakpoint" &&
            edit.text != "linear")
            return Refused("no key flag \"" + edit.text + "\" (autotangent, breakpoint, linear)");
        // The edit is copied into the closure because `change` outlives this call in `steps`.
        const StudioEdit e = edit;
        change = [spline, c, e] {
            const auto& keys = spline->components[c].keys;
            if (e.kind == StudioEdit::kSetKeyFlag) {
                if (e.text == "autotangent") spline->SetAutoTangent(c, e.index, e.flag);
                if (e.text == "breakpoint") spline->SetBreakpoint(c, e.index, e.flag);
                if (e.text == "linear") spline->SetLinear(c, e.index, e.flag);
                return;
            }
            if (e.kind == StudioEdit::kDeleteKey) {
                spline->RemoveKey(c, e.index);
                return;
            }
            // A move removes the key and adds it at its new time and value. The index AddKey
            // returns can differ from the old one when the key passes another, so the three saved
            // flags are put back on the key at that index.
            SplineKey moved;
            if (e.kind == StudioEdit::kMoveKey) {
                moved = keys[static_cast<size_t>(e.index)];
                spline->RemoveKey(c, e.index);
            }
            const int at = spline->AddKey(c, ToFloat(e.time), ToFloat(e.keyValue));
            if (e.kind == StudioEdit::kMoveKey) {
                spline->SetAutoTangent(c, at, moved.autotangent);
                spline->SetBreakpoint(c, at, moved.breakpoint);
                spline->SetLinear(c, at, moved.linear);
            }
        };
        back = [spline, c, old] { spline->SetKeys(c, old); };
        // The editor gets the time and value as the doubles given, the live spline their ToFloat
        // forms.
        text = [&, c] {
            const SplineKeyEdit key{edit.time, edit.keyValue};
            if (edit.kind == StudioEdit::kAddKey) return editor->AddKey(edit.node, c, key);
            if (edit.kind == StudioEdit::kMoveKey) return editor->MoveKey(edit.node, c, edit.index, key);
            if (edit.kind == StudioEdit::kSetKeyFlag)
                return editor->SetKeyFlag(edit.node, c, edit.index, edit.text, edit.flag);
            return editor->DeleteKey(edit.node, c, edit.index);
        };
        break;
    }
    }

    EditOutcome outcome;
    // The disk is checked before the editor is touched, so a changed file refuses the edit with
    // nothing changed.
    if (!FileUnchanged(outcome)) return outcome;
    const size_t depth = editor->UndoDepth();
    outcome = text();
    if (!outcome.applied) return outcome;
    // The edit counts as written only when the editor recorded a new undo step.
    const bool written = editor->UndoDepth() > depth;
    if (written && !Save(outcome)) {
        // The editor is rolled back and its redo dropped, and the own text is set back, because
        // Save had already announced the new text.
        editor->Undo();
        editor->DiscardRedo();
        live.SetOwnDocumentText(editor->Text());
        return outcome;
    }
    // The live graph changes only once the file holds the edit.
    change();
    if (written) {
        // Redone as it was done: the live graph's state after the change.
        std::function<void()> again = change;
        // Spline edits are redone by restoring the key list this edit left, so the keys come back
        // exactly, whatever state `change` would start from.
        if (edit.kind == StudioEdit::kAddKey || edit.kind == StudioEdit::kMoveKey ||
            edit.kind == StudioEdit::kDeleteKey || edit.kind == StudioEdit::kSetKeyFlag) {
            auto spline = std::static_pointer_cast<FloatSplineNode>(node);
            const int c = edit.component;
            const std::vector<SplineKey> now = spline->components[c].keys;
            again = [spline, c, now] { spline->SetKeys(c, now); };
        }
        // A new step drops every step past stepsDone, matching the redo history a new edit clears.
        steps.resize(stepsDone);
        steps.push_back({back, again});
        ++stepsDone;
    }
    return outcome;
}

EditOutcome StudioSession::Undo(uint32_t frame) { return Travel(true, frame); }

EditOutcome StudioSession::Redo(uint32_t frame) { return Travel(false, frame); }

// `back` true undoes, false redoes. The editor moves first and the file is saved; if the save
// fails the editor moves back and the own text is set back. Only then does the matching graph
// closure run. With two steps done, an undo runs steps[1].undo and leaves stepsDone at 1; a redo
// runs steps[1].redo and makes it 2 again.
EditOutcome StudioSession::Travel(bool back, uint32_t) {
    if (back ? !editor->CanUndo() : !editor->CanRedo()) return Refused(back ? "nothing to undo" : "nothing to redo");
    EditOutcome outcome;
    if (!FileUnchanged(outcome)) return outcome;
    back ? editor->Undo() : editor->Redo();
    if (!Save(outcome)) {
        back ? editor->Redo() : editor->Undo();
        live.SetOwnDocumentText(editor->Text());
        return outcome;
    }
    if (back) {
        steps[--stepsDone].undo();
    } else {
        steps[stepsDone++].redo();
    }
    // A successful Save leaves the outcome untouched, so only applied needs setting here.
    outcome.applied = true;
    return outcome;
}

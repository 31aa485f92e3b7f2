/*
 * Edits a JSON document as text while keeping its formatting. Each change reparses the text with
 * RapidJSON's event reader into a flat list of Items that record where each value and member name
 * sits. An edit then computes one Change, a byte range and its new text, splices it in and records
 * it for undo and redo. Reindex builds the Index: it maps node ids to their entries in the
 * top-level "nodes" array and learns the document's style (the text after names, and whether
 * numbers carry a fraction). LayoutOf reads separators and indentation from existing containers so
 * that inserted text matches them. Each Set and key method finds its entry through EntryOf, builds
 * the change with Replacement, Insertion or Substituted, and hands it to Apply.
 */
#include "loader/DocumentEditor.h"

#include <rapidjson/reader.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/JsonWriter.h"
#include "loader/EnumMapper.h"
#include "loader/JsonNumber.h"

namespace {

// One value of the text, with where it stands. Numbers and literals inside
// arrays are counted but not kept (a mesh has hundreds of thousands).
struct Item {
    // The kind of JSON value. Object and array items link their kept children through firstChild,
    // lastChild and next, and -1 ends each chain.
    enum Type : uint8_t { kNull, kBool, kNumber, kString, kObject, kArray };
    Type type = kNull;
    bool boolean = false;
    // This is set only for integers that fit in int32 (see Uint and Int64 below), which is what
    // node ids must be.
    bool isInt32 = false;
    // These are byte offsets into the document text; for containers, end lies just past the
    // closing bracket.
    uint32_t begin = 0, end = 0;        // the value's text
    // Both stay 0 for values that are not object members. Head relies on keyEnd being 0 only then,
    // since a quoted name cannot end at offset 0.
    uint32_t keyBegin = 0, keyEnd = 0;  // a member's quoted name
    int32_t parent = -1;
    int32_t firstChild = -1, lastChild = -1, next = -1;
    int32_t elements = 0;  // an object's members, an array's elements (kept or not)
    // elements equals kept only when no scalar sits directly in an array. LayoutOf and EditKeys
    // test this before treating neighbouring items as adjacent in the text.
    int32_t kept = 0;      // children kept as items
    double number = 0;
    int32_t intValue = 0;
    std::string key;
    std::string string;
};

// A container opened at this depth makes Open return false, which stops RapidJSON with an error,
// so Reindex reports the document as not valid JSON.
constexpr int kMaxDepth = 64;

// A stream over the text that RapidJSON reads in place, never through a
// copy (as it does a StringStream, handing the copy's position back only
// after each value): so its position is known at every event.
class PlaceStream {
public:
    using Ch = char;
    // head stays at the start, so Tell gives the offset of the next unread character. The text
    // must end with a zero byte, which Peek hands to the reader as the end of input.
    explicit PlaceStream(const char* text) : head(text), at(text) {}
    Ch Peek() const { return *at; }
    Ch Take() { return *at++; }
    size_t Tell() const { return static_cast<size_t>(at - head); }
    // The Put members fill out RapidJSON's stream interface; they are only used when parsing in
    // place, which Reindex does not ask for.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }

private:
    const char* head;
    const char* at;
};

// These are the characters that may stand between one token's end and the next value or name,
// including the colon and comma, so Start can skip to where a token begins.
bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ':' || c == ','; }

// Builds the items from RapidJSON's events; the stream's position after each
// event tells where its token ends, and the separators before a token where
// it begins.
class SpanHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, SpanHandler> {
public:
    // text, stream and items are held by reference, so all three must outlive the parse.
    SpanHandler(const std::string& text, PlaceStream& stream, std::vector<Item>& items)
        : text(text), stream(stream), items(items) {}

    bool Null() { return Scalar(Item::kNull); }
    // Each handler returns true even when the item is not kept (index -1), so scalars inside
    // arrays are only counted and parsing goes on.
    bool Bool(bool b) {
        const int i = Scalar(Item::kBool);
        if (i >= 0) items[i].boolean = b;
        return true;
    }
    bool Int(int value) {
        const int i = Scalar(Item::kNumber);
        if (i >= 0) {
            items[i].number = value;
            items[i].isInt32 = true;
            items[i].intValue = value;
        }
        return true;
    }
    bool Uint(unsigned value) {
        // Only values that fit in int32 become Int items. Larger ones, like those from Int64 and
        // Uint64 below, become doubles with isInt32 false, so such a number can never be a node
        // id.
        if (value <= INT32_MAX) return Int(static_cast<int>(value));
        return Double(value);
    }
    bool Int64(int64_t value) { return Double(static_cast<double>(value)); }
    bool Uint64(uint64_t value) { return Double(static_cast<double>(value)); }
    bool Double(double value) {
        const int i = Scalar(Item::kNumber);
        if (i >= 0) items[i].number = value;
        return true;
    }
    bool String(const char* str, rapidjson::SizeType length, bool) {
        const int i = Scalar(Item::kString);
        if (i >= 0) items[i].string.assign(str, length);
        return true;
    }
    // The name is held until the member's value arrives, since Add needs it then. Moving lastEnd
    // past the closing quote makes the value's Start skip the colon and spaces that follow.
    bool Key(const char* str, rapidjson::SizeType length, bool) {
        keyBegin = Start();
        keyEnd = stream.Tell();
        key.assign(str, length);
        lastEnd = keyEnd;
        return true;
    }
    bool StartObject() { return Open(Item::kObject); }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool StartArray() { return Open(Item::kArray); }
    bool EndArray(rapidjson::SizeType) { return Close(); }

private:
    // Skips separators from the end of the previous token: after the name in `"a" : 5`, lastEnd
    // sits on the space and the scan stops at the 5.
    size_t Start() const {
        size_t p = lastEnd;
        while (p < text.size() && IsSeparator(text[p])) ++p;
        return p;
    }

    // Adds an item for a value that starts here (-1 when it is not kept).
    int Add(Item::Type type, size_t end) {
        // The root, every member of an object and every container are kept. A number, string, bool
        // or null directly inside an array is only counted in elements, so `[1, {"t": 2}]` ends
        // with elements 2 and kept 1.
        const int parent = stack.empty() ? -1 : stack.back();
        if (parent >= 0) ++items[parent].elements;
        const bool keep =
            parent < 0 || items[parent].type == Item::kObject || type == Item::kObject || type == Item::kArray;
        if (!keep) return -1;
        Item item;
        item.type = type;
        item.begin = static_cast<uint32_t>(Start());
        item.end = static_cast<uint32_t>(end);
        item.parent = parent;
        if (parent >= 0 && items[parent].type == Item::kObject) {
            // The name is moved out and cleared so the next member cannot pick it up.
            item.key = std::move(key);
            key.clear();
            item.keyBegin = static_cast<uint32_t>(keyBegin);
            item.keyEnd = static_cast<uint32_t>(keyEnd);
        }
        const int index = static_cast<int>(items.size());
        items.push_back(std::move(item));
        if (parent >= 0) {
            Item& p = items[parent];
            // Children are appended through lastChild, so each chain stays in text order.
            if (p.lastChild >= 0) items[p.lastChild].next = index;
            else p.firstChild = index;
            p.lastChild = index;
            ++p.kept;
        }
        return index;
    }

    int Scalar(Item::Type type) {
        // After a scalar event the stream stands just past the token, so its position is both the
        // value's end and the point the next Start scans from.
        const size_t end = stream.Tell();
        const int index = Add(type, end);
        lastEnd = end;
        return index;
    }

    bool Open(Item::Type type) {
        if (static_cast<int>(stack.size()) >= kMaxDepth) return false;
        // The stream stands just behind the opening bracket.
        const int index = Add(type, 0);
        stack.push_back(index);
        lastEnd = stream.Tell();
        return true;
    }

    bool Close() {
        // stack.back() is the innermost open container; its end becomes the position just past its
        // closing bracket.
        items[stack.back()].end = static_cast<uint32_t>(stream.Tell());
        stack.pop_back();
        lastEnd = stream.Tell();
        return true;
    }

    const std::string& text;
    PlaceStream& stream;
    std::vector<Item>& items;
    std::vector<int> stack;
    size_t lastEnd = 0;
    size_t keyBegin = 0, keyEnd = 0;
    std::string key;
};

// Writes the text through JsonWriter as a JSON string literal, with quotes and escapes.
std::string Quoted(std::string_view text) {
    JsonWriter json;
    json.String(text);
    return json.Text();
}

// The order matters: AddKey pairs these names by index with its flag values autotangent true,
// breakpoint false, then linear.
const char* const kKeyFlags[] = {"autotangent", "breakpoint", "linear"};

// A text change inside a range: [begin, end) becomes `text`.
struct Change {
    // Offsets into the current text; a begin equal to end inserts text without removing any.
    size_t begin;
    size_t end;
    std::string text;
};

}  // namespace

// std::to_chars without a precision gives the shortest text that reads back as the same double.
// With fraction set, ".0" is appended when that text has no point or exponent, so 2 becomes "2.0"
// while 0.5 and 1e+20 stay as they are.
std::string DocumentNumberText(double value, bool fraction) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (fraction && text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
}

DocumentValue DocumentValue::Number(double value) {
    DocumentValue v;
    v.kind = kNumber;
    v.numbers[0] = value;
    return v;
}

DocumentValue DocumentValue::Vector(const double* values, int count) {
    DocumentValue v;
    v.kind = kVector;
    // The count is clamped to 2 to 4 and that many entries of values are read, so values must hold
    // at least the clamped count.
    v.count = std::clamp(count, 2, 4);
    for (int i = 0; i < v.count; ++i) v.numbers[i] = values[i];
    return v;
}

DocumentValue DocumentValue::String(std::string text) {
    DocumentValue v;
    v.kind = kString;
    v.text = std::move(text);
    return v;
}

DocumentValue DocumentValue::Bool(bool value) {
    DocumentValue v;
    v.kind = kBool;
    v.flag = value;
    return v;
}

// How a container writes its members: on one line or a line each, with
// which separators and indentation.
struct Layout {
    bool multiLine = false;
    std::string sep = ", ";   // between two members, comma included
    std::string indent;       // of the members, when on lines of their own
    std::string step = "  ";  // one level of indentation more
    std::string newline = "\n";
    std::string kv = ": ";    // between a member's name and its value

    // Moves one nesting level deeper. With indent "  " and step "  ", the inner indent is "    "
    // and a multi-line separator becomes a comma, the newline and "    "; a single-line layout
    // keeps ", ".
    Layout Inner() const {
        Layout inner = *this;
        inner.indent = indent + step;
        inner.sep = multiLine ? "," + newline + inner.indent : ", ";
        return inner;
    }
};

struct DocumentEditor::Index {
    std::vector<Item> items;
    // Maps each id to the first entry holding it. Ids seen again go into repeated, and EntryOf
    // refuses them.
    std::unordered_map<int, int> entryById;
    std::unordered_set<int> repeated;
    // Whether the numbers of values are written with a fraction, as chosen by Reindex from the
    // document's own numbers.
    bool fraction = true;
    std::string kv = ": ";
    // Points at the editor's text; items' offsets match it only until the next Splice, which
    // builds a new Index.
    const std::string* text = nullptr;

    std::string_view Slice(size_t begin, size_t end) const {
        return std::string_view(*text).substr(begin, end - begin);
    }
    std::string_view TextOf(int item) const { return Slice(items[item].begin, items[item].end); }

    // Member returns the first child with the name and LastMember the last; they differ only when
    // an object repeats a name.
    int Member(int object, std::string_view name) const {
        if (object < 0 || items[object].type != Item::kObject) return -1;
        for (int c = items[object].firstChild; c >= 0; c = items[c].next)
            if (items[c].key == name) return c;
        return -1;
    }
    int LastMember(int object, std::string_view name) const {
        int found = -1;
        if (object < 0 || items[object].type != Item::kObject) return -1;
        for (int c = items[object].firstChild; c >= 0; c = items[c].next)
            if (items[c].key == name) found = c;
        return found;
    }
    // Where a child starts, its name included.
    size_t Head(int item) const {
        const Item& i = items[item];
        return i.keyEnd > 0 ? i.keyBegin : i.begin;
    }

    // Reads the container's formatting from its text. When all children are kept, sep is the text
    // between the last two children; otherwise lead runs from the opening bracket to the first
    // child. For `{\n    "a": 1,\n    "b": 2\n  }`, sep and lead are a comma, a newline and "
    // ", so indent is "    ". The text before the closing brace gives "  ", and the rest of the
    // indent, "  ", becomes step. An empty container gets the default single-line layout.
    Layout LayoutOf(int container) const {
        Layout layout;
        layout.kv = kv;
        const Item& c = items[container];
        if (c.firstChild < 0) return layout;
        if (c.type == Item::kObject) {
            const Item& first = items[c.firstChild];
            // kv is copied from the first member, for example " : " for `"a" : 1`.
            layout.kv = std::string(Slice(first.keyEnd, first.begin));
        }
        const int last = c.lastChild;
        int previous = -1;
        for (int k = c.firstChild; k >= 0 && k != last; k = items[k].next) previous = k;
        std::string lead;
        // The two children must be neighbours in the text; a skipped scalar inside an array would
        // make the slice span it.
        if (previous >= 0 && c.kept == c.elements) {
            layout.sep = std::string(Slice(items[previous].end, Head(last)));
            lead = layout.sep;
        } else {
            lead = std::string(Slice(c.begin + 1, Head(c.firstChild)));
            // Without two adjacent children, a comma is put before the lead's whitespace; a lead
            // with no line break gives ", ".
            layout.sep = lead.find('\n') != std::string::npos ? "," + lead : ", ";
        }
        const size_t line = lead.rfind('\n');
        layout.multiLine = line != std::string::npos;
        if (layout.multiLine) {
            layout.indent = lead.substr(line + 1);
            // A carriage return before the last line break marks the document as using CRLF line
            // ends.
            if (line > 0 && lead[line - 1] == '\r') layout.newline = "\r\n";
            const std::string_view tail = Slice(items[last].end, c.end - 1);
            const size_t tailLine = tail.rfind('\n');
            const std::string closing(tailLine == std::string_view::npos ? "" : tail.substr(tailLine + 1));
            // step is derived only when the closing line's indent is a strict prefix of the
            // members' indent; otherwise the two-space default stays.
            if (layout.indent.size() > closing.size() && layout.indent.compare(0, closing.size(), closing) == 0)
                layout.step = layout.indent.substr(closing.size());
        }
        return layout;
    }
};

namespace {

using Index = DocumentEditor::Index;

// outer is the layout of the container the object is written into: the closing brace takes outer's
// indent and the members go one level deeper. Member values arrive as finished text; only the
// names are quoted here.
std::string ObjectText(const std::vector<std::pair<std::string, std::string>>& members, const Layout& outer) {
    const Layout inner = outer.Inner();
    std::string text = "{";
    if (outer.multiLine) text += outer.newline + inner.indent;
    for (size_t i = 0; i < members.size(); ++i) {
        if (i > 0) text += inner.sep;
        text += Quoted(members[i].first) + outer.kv + members[i].second;
    }
    if (outer.multiLine) text += outer.newline + outer.indent;
    return text + "}";
}

std::string ValueText(const DocumentValue& value, const Layout& layout, bool fraction) {
    switch (value.kind) {
    case DocumentValue::kNumber: return DocumentNumberText(value.numbers[0], fraction);
    case DocumentValue::kString: return Quoted(value.text);
    case DocumentValue::kBool: return value.flag ? "true" : "false";
    case DocumentValue::kVector: break;
    }
    // A vector is written as an object whose members are named by the first count entries of
    // kVectorMembers.
    std::vector<std::pair<std::string, std::string>> members;
    for (int i = 0; i < value.count; ++i)
        members.emplace_back(kVectorMembers[i], DocumentNumberText(value.numbers[i], fraction));
    return ObjectText(members, layout);
}

bool Finite(const DocumentValue& value) {
    // count is the number of components to check: 1 for a number (from the bool), count for a
    // vector, and 0 for strings and bools, which always pass.
    const int count = value.kind == DocumentValue::kVector ? value.count : value.kind == DocumentValue::kNumber;
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(value.numbers[i])) return false;
    return true;
}

// A number written where `old` was, in its way of writing numbers.
std::string NumberLike(const Index& index, int old, double value) {
    // Keeps the replaced number's style: old "3" with 2 gives "2", old "3.0" with 2 gives "2.0",
    // and a value with a fractional part shows its point either way.
    const std::string_view text = index.TextOf(old);
    return DocumentNumberText(value, text.find_first_of(".eE") != std::string_view::npos);
}

// The text of `item` with the changes (inside it, in any order) made.
std::string Substituted(const Index& index, int item, std::vector<Change> changes) {
    // Changes must lie inside the item and must not overlap. Once sorted by begin, the text
    // between them is copied in order.
    std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.begin < b.begin; });
    std::string out;
    size_t at = index.items[item].begin;
    for (const Change& change : changes) {
        out += index.Slice(at, change.begin);
        out += change.text;
        at = change.end;
    }
    out += index.Slice(at, index.items[item].end);
    return out;
}

// The change that writes `value` over the value `old` (a member value in
// `container`), keeping what it can of the old text: the numbers of a vector
// object are replaced one by one.
Change Replacement(const Index& index, int old, int container, const DocumentValue& value) {
    // Three ways are tried in order. A number over a number keeps the number's style. A vector
    // over an object with exactly as many members, each a number under its component name, swaps
    // only those numbers inside the existing text. Anything else is written anew in the
    // container's layout.
    const Item& item = index.items[old];
    if (value.kind == DocumentValue::kNumber && item.type == Item::kNumber)
        return {item.begin, item.end, NumberLike(index, old, value.numbers[0])};
    if (value.kind == DocumentValue::kVector && item.type == Item::kObject && item.elements == value.count) {
        std::vector<Change> changes;
        for (int i = 0; i < value.count; ++i) {
            const int component = index.Member(old, kVectorMembers[i]);
            if (component < 0 || index.items[component].type != Item::kNumber) {
                // One missing or non-numeric component drops all the changes collected, so the
                // whole object is rewritten below.
                changes.clear();
                break;
            }
            changes.push_back({index.items[component].begin, index.items[component].end,
                               NumberLike(index, component, value.numbers[i])});
        }
        if (!changes.empty()) return {item.begin, item.end, Substituted(index, old, changes)};
    }
    return {item.begin, item.end, ValueText(value, index.LayoutOf(container), index.fraction)};
}

// The change that adds member `name` to `object`, after member `after` (at
// the end when -1), its value written for the object's layout.
Change Insertion(const Index& index, int object, int after, std::string_view name,
                 const std::function<std::string(const Layout&)>& value) {
    const Item& o = index.items[object];
    const Layout layout = index.LayoutOf(object);
    const std::string member = Quoted(name) + layout.kv + value(layout);
    // An empty object gets the member right after its brace, with no separator.
    if (o.firstChild < 0) return {o.begin + 1u, o.begin + 1u, member};
    // Otherwise the member follows the value of after, or of the last member, with the layout's
    // separator in front: after "id" in `{"id": 1}`, the result is `{"id": 1, "name": ...}`.
    const size_t at = index.items[after >= 0 ? after : o.lastChild].end;
    return {at, at, layout.sep + member};
}

// The first of `names` that `object` has, or -1.
int FirstOf(const Index& index, int object, std::initializer_list<const char*> names) {
    // Names are tried in the order given, not in the object's order.
    for (const char* name : names)
        if (const int m = index.Member(object, name); m >= 0) return m;
    return -1;
}

}  // namespace

DocumentEditor::DocumentEditor(std::string text) : text(std::move(text)) { Reindex(); }

DocumentEditor::~DocumentEditor() = default;

// The new index is built aside and installed at the end. On a parse failure or a missing "nodes"
// array, problem is set and entryById stays empty, so EntryOf refuses every edit.
void DocumentEditor::Reindex() {
    auto fresh = std::make_unique<Index>();
    fresh->text = &text;
    problem.clear();
    // The loader reads up to the first zero byte; so does the editor.
    PlaceStream stream(text.c_str());
    SpanHandler handler(text, stream, fresh->items);
    rapidjson::Reader reader;
    const rapidjson::ParseResult parsed = reader.Parse<rapidjson::kParseDefaultFlags>(stream, handler);
    // Item 0 is the root, since it is the first item added; Member gives -1 when the root is not
    // an object.
    const int nodes = parsed ? fresh->Member(0, "nodes") : -1;
    if (!parsed) {
        problem = "the document is not valid JSON";
    } else if (nodes < 0 || fresh->items[nodes].type != Item::kArray) {
        problem = "the document has no \"nodes\" array";
    } else {
        auto& items = fresh->items;
        for (int entry = items[nodes].firstChild; entry >= 0; entry = items[entry].next) {
            const int id = fresh->Member(entry, "id");
            // Entries without an int32 id are skipped and cannot be edited by id.
            if (id < 0 || !items[id].isInt32) continue;
            if (!fresh->entryById.emplace(items[id].intValue, entry).second)
                fresh->repeated.insert(items[id].intValue);
        }
        // kv is taken from the first member of the first node, for example ": " or " : ".
        if (const int first = items[nodes].firstChild; first >= 0 && items[first].firstChild >= 0) {
            const Item& member = items[items[first].firstChild];
            fresh->kv = std::string(fresh->Slice(member.keyEnd, member.begin));
        }
        // Numbers of values are written "1.0" or "1": as most of them are.
        int withPoint = 0, without = 0;
        // Only numbers named "default" or "value", or with one-character names, are counted. Ties
        // favour the fraction, so three "1.0" against three "1" keep fraction true.
        for (const Item& item : items) {
            if (item.type != Item::kNumber || item.key.empty() ||
                (item.key != "default" && item.key != "value" && item.key.size() != 1))
                continue;
            const std::string_view number = fresh->Slice(item.begin, item.end);
            (number.find_first_of(".eE") != std::string_view::npos ? withPoint : without)++;
        }
        fresh->fraction = withPoint >= without;
    }
    index = std::move(fresh);
}

void DocumentEditor::Splice(size_t at, size_t length, const std::string& inserted) {
    // Every splice reindexes, because all item offsets after the splice point shift; any Index
    // reference or item number taken before it is invalid afterwards.
    text.replace(at, length, inserted);
    changedBegin = at;
    changedEnd = at + inserted.size();
    Reindex();
}

// Replacing "1.0" with "1.5" finds a common prefix of 2 and a suffix of 0, so the splice removes
// "0" and inserts "5".
EditOutcome DocumentEditor::Apply(size_t begin, size_t end, std::string replacement) {
    // Only what differs is spliced (and kept for undo).
    size_t prefix = 0;
    const size_t oldLength = end - begin;
    while (prefix < oldLength && prefix < replacement.size() && text[begin + prefix] == replacement[prefix]) ++prefix;
    size_t suffix = 0;
    // The suffix is bounded by what remains after the prefix on both sides, so the two never
    // overlap: replacing "aa" with "a" gives a prefix of 1 and a suffix of 0.
    while (suffix < oldLength - prefix && suffix < replacement.size() - prefix &&
           text[end - 1 - suffix] == replacement[replacement.size() - 1 - suffix])
        ++suffix;
    EditOutcome outcome;
    outcome.applied = true;
    // The struct keyword names the nested Splice type, which the member function Splice would
    // otherwise hide.
    struct Splice splice;
    splice.at = begin + prefix;
    splice.removed = text.substr(splice.at, oldLength - prefix - suffix);
    splice.inserted = replacement.substr(prefix, replacement.size() - prefix - suffix);
    // When nothing differs, applied stays true, but nothing is spliced or recorded and the redo
    // list is kept.
    if (splice.removed == splice.inserted) return outcome;
    Splice(splice.at, splice.removed.size(), splice.inserted);
    done.push_back(std::move(splice));
    // A new edit drops the redo list, whose splices were made against text that no longer exists.
    undone.clear();
    return outcome;
}

bool DocumentEditor::Undo() {
    if (done.empty()) return false;
    struct Splice splice = std::move(done.back());
    done.pop_back();
    // Splices are undone in reverse order, so the text at splice.at is exactly what the splice
    // inserted.
    Splice(splice.at, splice.inserted.size(), splice.removed);
    undone.push_back(std::move(splice));
    return true;
}

bool DocumentEditor::Redo() {
    if (undone.empty()) return false;
    struct Splice splice = std::move(undone.back());
    undone.pop_back();
    Splice(splice.at, splice.removed.size(), splice.inserted);
    done.push_back(std::move(splice));
    return true;
}

namespace {

EditOutcome Refused(std::string reason) {
    EditOutcome outcome;
    outcome.reason = std::move(reason);
    return outcome;
}

}  // namespace

// Checks in order for a document-wide problem, an unknown id, and an id held by several entries;
// each gives its reason and -1.
int DocumentEditor::EntryOf(int id, std::string& reason) const {
    if (!problem.empty()) {
        reason = problem;
        return -1;
    }
    const auto found = index->entryById.find(id);
    if (found == index->entryById.end()) {
        reason = "no node has id " + std::to_string(id);
        return -1;
    }
    if (index->repeated.count(id)) {
        reason = "more than one node has id " + std::to_string(id) + "; give each its own id";
        return -1;
    }
    return found->second;
}

// Walks down from the entry through "slots" and the slot to "default", inserting the first missing
// level with everything below it, and refuses when "slots" or the slot is not an object.
// slotObject writes {"default": value} for a given layout, with the value one level deeper than
// the slot object.
EditOutcome DocumentEditor::SetDefault(int id, std::string_view slot, const DocumentValue& value) {
    std::string reason;
    const int entry = EntryOf(id, reason);
    if (entry < 0) return Refused(reason);
    if (!Finite(value)) return Refused("the value is not a finite number");
    const Index& ix = *index;
    const bool fraction = ix.fraction;
    const auto slotObject = [&](const Layout& layout) {
        return ObjectText({{"default", ValueText(value, layout.Inner(), fraction)}}, layout);
    };
    const int slots = ix.Member(entry, "slots");
    Change change;
    if (slots < 0) {
        change = Insertion(ix, entry, -1, "slots", [&](const Layout& layout) {
            return ObjectText({{std::string(slot), slotObject(layout.Inner())}}, layout);
        });
    } else if (ix.items[slots].type != Item::kObject) {
        return Refused("member \"slots\" of node " + std::to_string(id) + " is not an object");
    } else if (const int object = ix.LastMember(slots, slot); object < 0) {
        change = Insertion(ix, slots, -1, slot, slotObject);
    } else if (ix.items[object].type != Item::kObject) {
        return Refused("slot \"" + std::string(slot) + "\" of node " + std::to_string(id) + " is not an object");
    } else if (const int old = ix.Member(object, "default"); old >= 0) {
        change = Replacement(ix, old, object, value);
    } else {
        change = Insertion(ix, object, -1, "default",
                           [&](const Layout& layout) { return ValueText(value, layout, fraction); });
    }
    return Apply(change.begin, change.end, std::move(change.text));
}

EditOutcome DocumentEditor::SetValue(int id, const DocumentValue& value) {
    std::string reason;
    const int entry = EntryOf(id, reason);
    if (entry < 0) return Refused(reason);
    if (!Finite(value)) return Refused("the value is not a finite number");
    const Index& ix = *index;
    const int old = ix.Member(entry, "value");
    const bool fraction = ix.fraction;
    // A missing "value" is placed after "position", else after "name", else after "id", else at
    // the end of the entry.
    Change change = old >= 0 ? Replacement(ix, old, entry, value)
                             : Insertion(ix, entry, FirstOf(ix, entry, {"position", "name", "id"}), "value",
                                         [&](const Layout& layout) { return ValueText(value, layout, fraction); });
    return Apply(change.begin, change.end, std::move(change.text));
}

EditOutcome DocumentEditor::SetName(int id, std::string_view name) {
    std::string reason;
    const int entry = EntryOf(id, reason);
    if (entry < 0) return Refused(reason);
    const Index& ix = *index;
    const int old = ix.Member(entry, "name");
    // The name is always rewritten whole as a quoted string; a missing name goes after "id", or at
    // the end when there is no "id".
    Change change = old >= 0 ? Change{ix.items[old].begin, ix.items[old].end, Quoted(name)}
                             : Insertion(ix, entry, ix.Member(entry, "id"), "name",
                                         [&](const Layout&) { return Quoted(name); });
    return Apply(change.begin, change.end, std::move(change.text));
}

EditOutcome DocumentEditor::SetPosition(int id, double x, double y) {
    std::string reason;
    const int entry = EntryOf(id, reason);
    if (entry < 0) return Refused(reason);
    if (!std::isfinite(x) || !std::isfinite(y)) return Refused("the position is not a pair of finite numbers");
    const Index& ix = *index;
    const double xy[2] = {x, y};
    // The position is a two-component vector: an existing object keeps each number's style through
    // Replacement, while a new one is written without fractions.
    DocumentValue value = DocumentValue::Vector(xy, 2);
    const int old = ix.Member(entry, "position");
    // Positions are whole numbers unless the document writes them otherwise.
    Change change = old >= 0 ? Replacement(ix, old, entry, value)
                             : Insertion(ix, entry, FirstOf(ix, entry, {"name", "id"}), "position",
                                         [&](const Layout& layout) { return ValueText(value, layout, false); });
    return Apply(change.begin, change.end, std::move(change.text));
}

namespace {

// kAdd inserts a key, kMove rewrites its time and value and sorts it again, kDelete removes it,
// and kFlag rewrites one flag in place.
enum KeyMode { kAdd, kMove, kDelete, kFlag };

// time is the key's sort key; text is the key object's text as it will be written.
struct KeyText {
    int item = -1;  // the key's object, -1 for a new key
    float time = 0;
    std::string text;
};

}  // namespace

EditOutcome DocumentEditor::AddKey(int id, int component, SplineKeyEdit key) {
    return EditKeys(id, component, -1, kAdd, key, {}, false);
}

EditOutcome DocumentEditor::MoveKey(int id, int component, int index, SplineKeyEdit key) {
    return EditKeys(id, component, index, kMove, key, {}, false);
}

EditOutcome DocumentEditor::DeleteKey(int id, int component, int index) {
    return EditKeys(id, component, index, kDelete, {}, {}, false);
}

EditOutcome DocumentEditor::SetKeyFlag(int id, int component, int index, std::string_view flag, bool value) {
    return EditKeys(id, component, index, kFlag, {}, flag, value);
}

// First refuses a wrong id, a node class other than Float Spline, a bad component or flag, or a
// time or value that is not finite. It then refuses a malformed component array or key. Otherwise
// it collects each key's text, sorts the keys by time and edits the list by mode. Finally it
// writes the whole array between its brackets, or adds a new array when there was none.
EditOutcome DocumentEditor::EditKeys(int id, int component, int keyIndex, int mode, SplineKeyEdit key,
                                     std::string_view flag, bool flagValue) {
    std::string reason;
    const int entry = EntryOf(id, reason);
    if (entry < 0) return Refused(reason);
    const Index& ix = *index;
    const std::string ids = std::to_string(id);
    const int className = ix.Member(entry, "node");
    if (className < 0 || ix.items[className].string != "Float Spline")
        return Refused("node " + ids + " is not a Float Spline");
    // Only components 0 to 4 have names; each name is the member that holds that component's key
    // array.
    const char* name = component >= 0 && component <= 4 ? SplineComponentNames().Name(component) : nullptr;
    if (!name) return Refused("no spline component " + std::to_string(component) + " (0 to 4)");
    if (mode == kFlag && std::find(std::begin(kKeyFlags), std::end(kKeyFlags), flag) == std::end(kKeyFlags))
        return Refused("no key flag \"" + std::string(flag) + "\" (autotangent, breakpoint or linear)");
    if ((mode == kAdd || mode == kMove) && (!std::isfinite(key.time) || !std::isfinite(key.value)))
        return Refused("the key's time and value must be finite numbers");
    const std::string where = "\"" + std::string(name) + "\" of node " + ids;
    const int array = ix.Member(entry, name);
    if (array >= 0 && ix.items[array].type != Item::kArray) return Refused(where + " is not an array of keys");

    // The keys in the order the spline holds them: by time, the earlier
    // written first among equal times.
    std::vector<KeyText> keys;
    if (array >= 0) {
        const Item& a = ix.items[array];
        // A number, string, bool or null in the array leaves kept below elements, since Add keeps
        // no scalars inside arrays.
        if (a.kept != a.elements) return Refused(where + " holds a key that is not an object; fix it first");
        for (int k = a.firstChild; k >= 0; k = ix.items[k].next) {
            const int time = ix.Member(k, "time");
            const int value = ix.Member(k, "value");
            if (ix.items[k].type != Item::kObject || time < 0 || value < 0 || ix.items[time].type != Item::kNumber ||
                ix.items[value].type != Item::kNumber)
                return Refused(where + " holds a key without numbers \"time\" and \"value\"; fix it first");
            // Times are held as floats through SaturatedFloat, so keys are ordered as their float
            // times compare.
            keys.push_back({k, SaturatedFloat(ix.items[time].number), std::string(ix.TextOf(k))});
        }
    }
    // The stable sort keeps keys with equal times in written order, so keyIndex counts keys in
    // this sorted order, not in text order.
    std::stable_sort(keys.begin(), keys.end(), [](const KeyText& a, const KeyText& b) { return a.time < b.time; });
    const int count = static_cast<int>(keys.size());
    if (mode != kAdd && (keyIndex < 0 || keyIndex >= count))
        return Refused(where + " has no key " + std::to_string(keyIndex) + " (it has " + std::to_string(count) +
                       ")");

    // A key's text with its time and value, or a flag, written anew.
    const auto rewritten = [&](int item, const SplineKeyEdit* newKey, std::string_view flagName, bool flagSet) {
        // Only the time and value numbers and the named flag change; all other text of the key
        // stays. Time and value exist because every key was checked above; a missing flag is added
        // at the object's end.
        std::vector<Change> changes;
        if (newKey) {
            const int time = ix.Member(item, "time");
            const int value = ix.Member(item, "value");
            changes.push_back({ix.items[time].begin, ix.items[time].end, NumberLike(ix, time, newKey->time)});
            changes.push_back({ix.items[value].begin, ix.items[value].end, NumberLike(ix, value, newKey->value)});
        }
        if (!flagName.empty()) {
            const std::string literal = flagSet ? "true" : "false";
            if (const int member = ix.Member(item, flagName); member >= 0) {
                changes.push_back({ix.items[member].begin, ix.items[member].end, literal});
            } else {
                const Change added = Insertion(ix, item, -1, flagName, [&](const Layout&) { return literal; });
                changes.push_back(added);
            }
        }
        return Substituted(ix, item, changes);
    };
    const auto linearOf = [&](const KeyText& k) {
        const int linear = ix.Member(k.item, "linear");
        return linear >= 0 && ix.items[linear].type == Item::kBool && ix.items[linear].boolean;
    };

    // placed is where the edited key ends up in time order; it stays -1 for a delete.
    int placed = -1;
    if (mode == kDelete) {
        keys.erase(keys.begin() + keyIndex);
    } else if (mode == kFlag) {
        keys[keyIndex].text = rewritten(keys[keyIndex].item, nullptr, flag, flagValue);
        placed = keyIndex;
    } else {
        KeyText moved;
        moved.time = SaturatedFloat(key.time);
        if (mode == kMove) {
            moved.item = keys[keyIndex].item;
            moved.text = rewritten(moved.item, &key, {}, false);
            // The moved key is taken out before the search so it cannot count against its own new
            // place.
            keys.erase(keys.begin() + keyIndex);
        }
        // upper_bound places the key after every key with an equal time: with times 0, 1, 1 and 2,
        // a new key at time 1 gets index 3.
        placed = static_cast<int>(std::upper_bound(keys.begin(), keys.end(), moved.time,
                                                   [](float t, const KeyText& k) { return t < k.time; }) -
                                   keys.begin());
        if (mode == kAdd) {
            // As the spline adds a key: autotangent, no breakpoint, and linear
            // when the key before it is.
            const bool linear = placed > 0 && linearOf(keys[placed - 1]);
            // The key before it is the model of its text, or else the first
            // key of another component.
            int model = !keys.empty() ? keys[std::max(placed - 1, 0)].item : -1;
            for (int c = 0; c < 5 && model < 0; ++c) {
                const int other = ix.Member(entry, SplineComponentNames().Name(c));
                if (other >= 0 && ix.items[other].type == Item::kArray && ix.items[other].firstChild >= 0 &&
                    ix.items[ix.items[other].firstChild].type == Item::kObject)
                    model = ix.items[other].firstChild;
            }
            // The model's text is reused only when the model has exactly five members: numeric
            // time and value plus the three flags. Time and value are then replaced in the model's
            // number style, and the flags are set.
            if (model >= 0 && ix.items[model].elements == 5 && ix.Member(model, "time") >= 0 &&
                ix.items[ix.Member(model, "time")].type == Item::kNumber && ix.Member(model, "value") >= 0 &&
                ix.items[ix.Member(model, "value")].type == Item::kNumber && ix.Member(model, "autotangent") >= 0 &&
                ix.Member(model, "breakpoint") >= 0 && ix.Member(model, "linear") >= 0) {
                std::vector<Change> changes;
                const int time = ix.Member(model, "time");
                const int value = ix.Member(model, "value");
                changes.push_back({ix.items[time].begin, ix.items[time].end, NumberLike(ix, time, key.time)});
                changes.push_back({ix.items[value].begin, ix.items[value].end, NumberLike(ix, value, key.value)});
                const bool flags[3] = {true, false, linear};
                for (int f = 0; f < 3; ++f) {
                    const int member = ix.Member(model, kKeyFlags[f]);
                    changes.push_back({ix.items[member].begin, ix.items[member].end, flags[f] ? "true" : "false"});
                }
                moved.text = Substituted(ix, model, changes);
            } else {
                // Without an array, the key goes inside a new array one level below the entry's
                // members, so the entry's layout is taken one level deeper.
                const Layout layout = array >= 0 ? ix.LayoutOf(array) : ix.LayoutOf(entry).Inner();
                // time is written without a fraction and value in the document's style.
                moved.text = ObjectText({{"time", DocumentNumberText(key.time, false)},
                                         {"value", DocumentNumberText(key.value, ix.fraction)},
                                         {"autotangent", "true"},
                                         {"breakpoint", "false"},
                                         {"linear", linear ? "true" : "false"}},
                                        layout);
            }
        }
        keys.insert(keys.begin() + placed, std::move(moved));
    }

    EditOutcome outcome;
    // Only an add gets here without an array, since other modes were refused with no keys, so keys
    // holds just the new key.
    if (array < 0) {
        const std::string keyText = keys.front().text;
        const Change change = Insertion(ix, entry, -1, name, [&](const Layout& layout) {
            if (!layout.multiLine) return "[" + keyText + "]";
            const Layout inner = layout.Inner();
            return "[" + layout.newline + inner.indent + keyText + layout.newline + layout.indent + "]";
        });
        // Apply reindexes, so neither ix nor any item number is used after it; the change carries
        // its own text.
        outcome = Apply(change.begin, change.end, change.text);
    } else {
        // The array's elements laid out anew in time order, each separator
        // kept at its place.
        const Item& a = ix.items[array];
        std::vector<int> elements;
        for (int k = a.firstChild; k >= 0; k = ix.items[k].next) elements.push_back(k);
        std::string inner;
        // With every key deleted, inner stays empty and the array becomes [].
        if (!keys.empty()) {
            std::vector<std::string> separators;
            for (size_t k = 1; k < elements.size(); ++k)
                separators.emplace_back(ix.Slice(ix.items[elements[k - 1]].end, ix.items[elements[k]].begin));
            // lead and tail keep the whitespace inside the brackets, so the brackets keep their
            // lines and indentation.
            const std::string lead = elements.empty() ? "" : std::string(ix.Slice(a.begin + 1, ix.items[elements[0]].begin));
            const std::string tail = elements.empty() ? "" : std::string(ix.Slice(ix.items[elements.back()].end, a.end - 1));
            const std::string extra = separators.empty() ? ix.LayoutOf(array).sep : separators.back();
            inner = lead;
            for (size_t k = 0; k < keys.size(); ++k) {
                if (k > 0) inner += k - 1 < separators.size() ? separators[k - 1] : extra;
                inner += keys[k].text;
            }
            inner += tail;
        }
        // Only the text between the brackets is replaced; Apply then trims the unchanged start and
        // end, so the undo record holds only what differs.
        outcome = Apply(a.begin + 1, a.end - 1, std::move(inner));
    }
    // The caller learns the key's index after the edit, or -1 for a delete.
    outcome.index = placed;
    return outcome;
}

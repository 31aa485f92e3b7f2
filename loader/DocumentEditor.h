// Edits of a document's text that change only the members they touch.
//
// An author's file is theirs: its layout, the order of its members, the way
// its numbers are written and everything the editor does not edit stay
// byte for byte as they were, so that `git diff` shows just the changed
// values. A member that is absent is inserted in the style of its
// neighbours (on one line with them, or on a line of its own with their
// indentation). Spline keys are written in time order, the order the player
// plays them in.
//
// Each edit is one splice of the text and goes on the undo list; undoing
// every edit gives back the text as it was opened, byte for byte.
//
// Nodes are named by their "id". The editor follows the loader's reading of
// the text: the first member of a name in an object (the last slot object of
// a name in "slots", which the loader reads last), and spline keys counted
// in time order, as the loaded spline holds them.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A value written into a document.
struct DocumentValue {
    enum Kind { kNumber, kVector, kString, kBool };
    Kind kind = kNumber;
    std::array<double, 4> numbers{};  // a number in [0]; a vector's x, y, z, w
    int count = 1;                    // numbers of a vector: 2 to 4
    std::string text;                 // a string
    bool flag = false;                // a bool

    static DocumentValue Number(double value);
    static DocumentValue Vector(const double* values, int count);
    static DocumentValue String(std::string text);
    static DocumentValue Bool(bool value);
};

// What became of an edit.
struct EditOutcome {
    bool applied = false;
    std::string reason;  // why not, when not applied
    int index = -1;      // of a key added or moved: its index after the edit
};

struct SplineKeyEdit {
    double time = 0;
    double value = 0;
};

class DocumentEditor {
public:
    // Reads `text`. When it is not a document the editor can edit (not JSON,
    // no "nodes" array), every edit is refused with `Problem()` as reason.
    explicit DocumentEditor(std::string text);
    ~DocumentEditor();
    DocumentEditor(const DocumentEditor&) = delete;
    DocumentEditor& operator=(const DocumentEditor&) = delete;

    const std::string& Text() const { return text; }
    // Empty when the text can be edited.
    const std::string& Problem() const { return problem; }

    // The default of slot `slot` of node `id`.
    EditOutcome SetDefault(int id, std::string_view slot, const DocumentValue& value);
    // The "value" of a value node.
    EditOutcome SetValue(int id, const DocumentValue& value);
    EditOutcome SetName(int id, std::string_view name);
    // The editing-view "position".
    EditOutcome SetPosition(int id, double x, double y);
    // Keys of a Float Spline's component (0 "base" to 4 "beat_quantizer"),
    // by their index in time order. A new or moved key goes after the keys
    // at its time or before it, as the spline inserts it.
    EditOutcome AddKey(int id, int component, SplineKeyEdit key);
    EditOutcome MoveKey(int id, int component, int index, SplineKeyEdit key);
    EditOutcome DeleteKey(int id, int component, int index);
    // One of a key's flags: "autotangent", "breakpoint" or "linear".
    EditOutcome SetKeyFlag(int id, int component, int index, std::string_view flag, bool value);

    bool CanUndo() const { return done.size() > 0; }
    bool CanRedo() const { return undone.size() > 0; }
    // False when there is nothing to undo (redo).
    bool Undo();
    bool Redo();
    size_t UndoDepth() const { return done.size(); }
    // Forgets what was undone (an undone edit that must not come back).
    void DiscardRedo() { undone.clear(); }

    // Where the last applied, undone or redone edit changed the text:
    // [begin, end) of the new text.
    size_t ChangedBegin() const { return changedBegin; }
    size_t ChangedEnd() const { return changedEnd; }

    struct Index;

private:
    struct Splice {
        size_t at = 0;
        std::string removed;
        std::string inserted;
    };

    EditOutcome Apply(size_t begin, size_t end, std::string replacement);
    void Splice(size_t at, size_t length, const std::string& inserted);
    void Reindex();
    // The entry of node `id` among the index's items, or -1 and why not.
    int EntryOf(int id, std::string& reason) const;
    EditOutcome EditKeys(int id, int component, int index, int mode, SplineKeyEdit key, std::string_view flag,
                         bool flagValue);

    std::string text;
    std::string problem;
    std::unique_ptr<Index> index;
    std::vector<struct Splice> done;
    std::vector<struct Splice> undone;
    size_t changedBegin = 0;
    size_t changedEnd = 0;
};

// The text of a number as documents write it: the shortest that reads back
// as the same double, with ".0" after an integer when `fraction` is set.
std::string DocumentNumberText(double value, bool fraction);

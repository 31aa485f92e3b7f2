// The studio's edits of a production while it plays (`lumo studio`): each
// edit changes the live graph, so the next frame shows it, and is written
// back to "demo.lumo" changing only the text of the members it touches
// (loader/DocumentEditor.h), atomically. Undo and redo reach back to the
// file as it was opened.
//
// Nothing is lost: the studio's own writes are not taken for outside edits;
// an outside edit reloads as in `lumo play` and the editor starts from the
// file as it is then; and a file that changed on disk since the studio last
// read it is never overwritten: the edit finds it, reloads it and is not
// applied.
//
// Every edit takes one path, `Apply`, whoever asks for it: the control
// channel (`--control FILE`, JSON lines read as they come, from a FIFO or a
// growing file) and the panels alike. Run in the production's folder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "loader/DocumentEditor.h"
#include "startup/LiveSession.h"

class SessionEvents;

// One edit, as the panels and the control channel ask for it.
struct StudioEdit {
    enum Kind { kSetDefault, kSetValue, kMove, kAddKey, kMoveKey, kDeleteKey, kSetName, kSetKeyFlag };
    Kind kind = kSetDefault;
    int node = 0;
    std::string slot;  // kSetDefault
    std::string text;  // kSetName: the new name; kSetKeyFlag: "autotangent", "breakpoint" or "linear"
    bool flag = false;  // kSetKeyFlag
    DocumentValue value;  // kSetDefault, kSetValue
    int component = 0;    // the keys' component, 0 ("base") to 4
    int index = -1;       // kMoveKey, kDeleteKey, kSetKeyFlag
    double time = 0;      // a key's time and value
    double keyValue = 0;
    double x = 0;  // kMove
    double y = 0;
};

class StudioSession {
public:
    StudioSession(ProductionSession& session, LiveSession& live, SessionEvents& events);
    ~StudioSession();
    StudioSession(const StudioSession&) = delete;
    StudioSession& operator=(const StudioSession&) = delete;

    // Opens the control channel (a FIFO or a file, read as it grows); false
    // with why in `error`.
    bool OpenControl(const std::string& path, std::string& error);
    // Reads the commands that came and carries them out, before frame
    // `frame` is drawn; false when one of them asks to quit.
    bool TakeCommands(uint32_t frame);
    // Carries out one command line as if it came on the control channel
    // (the panels' way in, so that their edits are told as its are); false
    // when it asks to quit.
    bool Perform(const std::string& line, uint32_t frame);

    // The edit, in the live graph and in the file; `frame` is the first
    // frame that will show it.
    EditOutcome Apply(const StudioEdit& edit, uint32_t frame);
    EditOutcome Undo(uint32_t frame);
    EditOutcome Redo(uint32_t frame);
    // The node selected (0: none).
    int Selected() const { return selected; }
    bool Select(int node);
    bool CanUndo() const { return editor->CanUndo(); }
    bool CanRedo() const { return editor->CanRedo(); }
    // The document's text as the studio last wrote or read it.
    const std::string& Text() const { return editor->Text(); }

private:
    struct Step {
        std::function<void()> undo;
        std::function<void()> redo;
    };

    NodePtr NodeById(int id) const;
    // Whether "demo.lumo" still holds what the editor has; when not, it is
    // reloaded (a conflict) and the reason goes to `outcome`.
    bool FileUnchanged(EditOutcome& outcome);
    // Writes the editor's text; false (with the reason) when it cannot.
    bool Save(EditOutcome& outcome);
    // The editor starts from the file as it is now, without history.
    void Reread();
    EditOutcome Travel(bool back, uint32_t frame);

    ProductionSession& session;
    LiveSession& live;
    SessionEvents& events;
    std::unique_ptr<DocumentEditor> editor;
    std::vector<Step> steps;  // as many as the editor can undo and redo
    size_t stepsDone = 0;
    int selected = 0;
    int control = -1;
    std::string pending;  // of a line not yet complete
};

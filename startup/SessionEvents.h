// A machine-readable account of a live session, for tests and for tools
// that drive the player: one JSON object a line, written and flushed as it
// happens, so that a reader can follow the file while the session runs.
//
//   {"event":"frame","time":1.204311022,"number":17,"beat":8.310000420}
//   {"event":"key","time":1.250118346,"key":"space","beat":8.330912113}
//   {"event":"reload","time":2.010,...,"result":"taken","what":"demo.lumo","errors":0,"seconds":0.310...}
//   {"event":"music","time":1.204...,"position":3.690...,"heard":true,"samples":162816}
//   {"event":"edit","time":3.5...,"command":"set","line":"{...}","applied":true,"frame":212}
//   {"event":"saved","time":3.5...,"file":"demo.lumo","seconds":0.006...}
//
// "time" is seconds since the file was opened (a steady clock). A frame's
// line is written once it is on its way to the screen (after the swap); its
// "beat" is the time it was drawn at. "samples" counts sample frames of
// the music handed to the sound device since it was opened; "position" is
// the music's position as heard (only when "heard"). What writes which
// lines: RunFrameLoop the frames and the music, the live session (`lumo
// play`, `lumo studio`) the keys and the reloads, `lumo studio` its edits,
// saves, conflicts and selections. A session without a file writes nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

class JsonWriter;

class SessionEvents {
public:
    SessionEvents() = default;
    ~SessionEvents();
    SessionEvents(const SessionEvents&) = delete;
    SessionEvents& operator=(const SessionEvents&) = delete;

    // Starts the file at `path` anew; false (with the reason in `error`)
    // when it cannot be written.
    bool Open(const std::string& path, std::string& error);
    bool IsOpen() const { return file != nullptr; }

    void Frame(uint32_t number, double beat);
    // `name` is the key's name as a user would type it ("space", "left").
    void Key(const char* name, double beat);
    // `taken`: the reloaded production plays; otherwise the last good one
    // was kept. `seconds`: how long it took to the decision, or for a taken
    // one to its first frame.
    void Reload(bool taken, const std::string& what, int errors, double seconds);
    // Written when the count of samples has changed since the last line.
    void Music(bool heard, double position, uint64_t samples);

    // The studio's: an edit carried out or refused (`command` its name,
    // `line` the command as it came, `frame` the first frame that shows it),
    // the document written and how long that took, a change on disk found
    // before an edit (which then was not applied), a node selected.
    void Edit(const std::string& command, const std::string& line, bool applied, const std::string& reason,
              uint32_t frame);
    void Saved(const std::string& file, double seconds);
    void Conflict(const std::string& file);
    void Select(int node, const std::string& name, const std::string& className);
    // The studio's panels hidden or shown (Tab).
    void Panels(bool shown);

private:
    // One line: the event's name and time, then what `members` writes.
    void Write(const char* event, const std::function<void(JsonWriter&)>& members);

    std::FILE* file = nullptr;
    std::chrono::steady_clock::time_point opened;
    uint64_t lastSamples = 0;
    bool musicWritten = false;
};

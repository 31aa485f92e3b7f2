// The shader stub library: every ".shader" file below the stub folder
// ("engine/main/"), registered as a StubNode under its path name relative to
// that folder, "/" between folders and without the extension
// ("material/solid/solidPass-vertex", "uber"). Documents, materials, passes
// and the built-in passes that use a library stub share its node, so a new
// text reaches all of them.
//
// One instance per process, TheStubLibrary, created
// empty by EngineStartup and filled by LoadStubFolder.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

class StubNode;

class StubLibrary {
public:
    StubLibrary() = default;
    // Detaches every stub node from its connections, then drops them.
    ~StubLibrary();
    StubLibrary(const StubLibrary&) = delete;
    StubLibrary& operator=(const StubLibrary&) = delete;

    // Makes the node of `name` on first use, then gives it `text` unless it
    // already has exactly that text; the node analyses a new text at once.
    void Register(const std::string& name, const std::string& text);
    // The same for a text read from `file`: what its analysis finds is
    // placed in that file, at the line concerned.
    void Register(const std::string& name, const std::string& text, const std::string& file);
    // The node registered under `name`. Raises std::out_of_range for a name
    // that is not registered: callers that need a fixed stub catch it and
    // log (see ReportMissing).
    std::shared_ptr<StubNode> Find(const std::string& name) const;
    bool Contains(const std::string& name) const { return stubs.count(name) != 0; }
    // True the first time a missing `name` is reported, so that a stub the
    // engine needs but lacks is logged once, not by every user.
    bool ReportMissing(const std::string& name);

    // Every stub, by name (byte-wise order).
    const std::map<std::string, std::shared_ptr<StubNode>>& Stubs() const { return stubs; }

private:
    std::map<std::string, std::shared_ptr<StubNode>> stubs;
    std::set<std::string> reportedMissing;
};

// Registers every stub file below `folder` (a path ending in "/"; one is
// added when missing) into TheStubLibrary. Names are relative to `folder`
// at every depth. Unreadable folders and files are logged and skipped.
void LoadStubFolder(const std::string& folder);

// The process-wide library; null before the engine starts and after it stops.
extern StubLibrary* TheStubLibrary;

// Where the player reads the shader stub library from.
constexpr const char* kStubFolder = "engine/main/";

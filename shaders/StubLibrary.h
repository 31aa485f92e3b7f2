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

#include "core/Diagnostic.h"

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
    // Raises, once per name, the finding that the engine needs stub `name`
    // and the library lacks it (`text` is the log's), as following from the
    // missing library when it holds no stub at all.
    void ReportMissingStub(const std::string& name, Severity severity, const char* tag, const std::string& text);
    // DiagnosticCodes::kNoStubFolder while the library holds no stub (none
    // was found): what needs a library stub then fails for that one cause.
    // Null while it holds any.
    const char* MissingLibraryCause() const;

    // The folder the stubs were loaded from (ending in "/"; empty: none).
    const std::string& Folder() const { return folder; }
    // Places a finding about library stub `finding.stub` that has no place
    // yet at the stub's file, on the line of its text it names.
    void PlaceInFile(Diagnostic& finding) const;

    // Every stub, by name (byte-wise order).
    const std::map<std::string, std::shared_ptr<StubNode>>& Stubs() const { return stubs; }

private:
    friend void LoadStubFolder(const std::string& folder);
    std::map<std::string, std::shared_ptr<StubNode>> stubs;
    std::set<std::string> reportedMissing;
    std::string folder;
};

// Registers every stub file below `folder` (a path ending in "/"; one is
// added when missing) into TheStubLibrary. Names are relative to `folder`
// at every depth. Unreadable folders and files are logged and skipped.
void LoadStubFolder(const std::string& folder);

// The process-wide library; null before the engine starts and after it stops.
extern StubLibrary* TheStubLibrary;

// Where the player reads the shader stub library from.
constexpr const char* kStubFolder = "engine/main/";

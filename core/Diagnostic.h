// Findings: what the engine has to tell an author about a document or a
// stub, each with a severity, a stable code (core/DiagnosticCodes.h), the
// place it concerns and the node, slot and stub it is about.
//
// Modules report a finding through Diagnostics::Report, which writes the
// player's log line for it (the log keeps its own texts and tags) and hands
// the finding to the listeners: the lumo tool prints them as compilers do
// and reads its exit status from them. Nothing here formats for a console;
// that is DiagnosticFormat's.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Event.h"

enum class Severity : int { kNote = 0, kWarning = 1, kError = 2 };

// The node a finding concerns.
struct DiagnosticNode {
    int id = 0;
    std::string name;       // may be empty
    std::string className;  // the class's display name, "ghost", or empty when unknown
};

struct Diagnostic {
    Severity severity = Severity::kError;
    const char* code = "";  // one of the table's codes
    // The file the place is in; empty: the document being read (its name
    // is the caller's, as given on the command line).
    std::string file;
    int line = 0;    // 1-based; 0: the whole file
    int column = 0;  // 1-based; 0: the whole line
    bool hasNode = false;
    DiagnosticNode node;
    std::string slot;
    std::string stub;  // the stub's name (":name"), when one is concerned
    // A line of the text of a stub the document holds (1-based; 0: none),
    // for a finding placed at that stub's node.
    int stubLine = 0;
    std::string message;  // without the node: formatters name it
    // The engine object the finding is about (a stub or pass node), for a
    // context that knows where it came from; compared, never followed here.
    const void* subject = nullptr;
};

class Diagnostics {
public:
    static Diagnostics& Get();

    // Logs `logText` under `tag` (a warning or error at its level, a note as
    // information), then fires the listeners with the finding.
    void Report(const Diagnostic& finding, const char* tag, const std::string& logText);
    // Hands a finding whose log line is written already to the listeners.
    void Deliver(const Diagnostic& finding);
    // Reports `finding` with its message as the log text.
    void Report(const Diagnostic& finding, const char* tag) { Report(finding, tag, finding.message); }

    // Listeners take a `const Diagnostic&`.
    void AddListener(const DelegateOf<const Diagnostic&>& listener) { listeners.Add(listener); }
    void RemoveListener(const DelegateOf<const Diagnostic&>& listener) { listeners.Remove(listener); }

    // True while a finding's log line is being delivered: a sink that shows
    // findings itself skips those lines.
    bool LoggingFinding() const { return loggingFinding; }
    // True while code logs lines it reports as findings of its own (the
    // compiler's messages, mapped to stub lines): sinks that show findings
    // skip them.
    bool LogLinesTaken() const { return takenLogLines > 0; }
    void TakeLogLines(bool take) { takenLogLines += take ? 1 : -1; }

    // While a context is pushed, a reported finding that names no node and
    // no file is completed by it: code deep below (a stub's analyzer) need
    // not know which document node or library file it is working for.
    using Context = std::function<void(Diagnostic&)>;
    void PushContext(const Context* context) { contexts.push_back(context); }
    void PopContext() { contexts.pop_back(); }

private:
    Diagnostics() = default;
    Event<const Diagnostic&> listeners;
    bool loggingFinding = false;
    int takenLogLines = 0;
    std::vector<const Context*> contexts;
};

// Takes the log lines written during its lifetime (Diagnostics::LogLinesTaken).
class TakenLogLines {
public:
    TakenLogLines() { Diagnostics::Get().TakeLogLines(true); }
    ~TakenLogLines() { Diagnostics::Get().TakeLogLines(false); }
    TakenLogLines(const TakenLogLines&) = delete;
    TakenLogLines& operator=(const TakenLogLines&) = delete;
};

// Pushes a context for its lifetime.
class DiagnosticContext {
public:
    explicit DiagnosticContext(Diagnostics::Context fill) : context(std::move(fill)) {
        Diagnostics::Get().PushContext(&context);
    }
    ~DiagnosticContext() { Diagnostics::Get().PopContext(); }
    DiagnosticContext(const DiagnosticContext&) = delete;
    DiagnosticContext& operator=(const DiagnosticContext&) = delete;

private:
    Diagnostics::Context context;
};

// A log line's text without its tag ("[Pass::Operate():12]: ") and without
// the line feeds it may end in: what an author reads of it.
std::string LogTextWithoutTag(std::string_view text);

// Places a finding about a line of a stub's text (its stubLine) in `file`,
// the file that text was read from: FILE:LINE.
void PlaceInStubFile(Diagnostic& finding, const std::string& file);

// "node 24 \"cam orbit\" (Floats To Vec3)", "node 24 (Float)", or "node 24".
std::string DescribeNode(const DiagnosticNode& node);

// Findings: what the engine has to tell an author about a document or a
// stub, each with a severity, a stable code (core/DiagnosticCodes.h), the
// place it concerns and the node, slot and stub it is about.
//
// Every warning and error the engine has is raised as a finding where it is
// found: REPORT_ERROR and REPORT_WARNING write the player's log line (the
// log keeps its own texts and tags) and hand the finding, with the same
// text, to the listeners; Diagnostics::Report does so for a finding whose
// log line says it in other words. The lumo tool prints findings as
// compilers do and reads its exit statuses from them, and `lumo play`
// decides from them whether to take a reload: nothing counts or reads log
// lines. Information stays log output only. Nothing here formats for a
// console; that is tools/FindingConsole's.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Event.h"
#include "core/Logger.h"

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
    // About no file at all: what the lumo tool finds itself (an output it
    // cannot write, a name given on its command line).
    bool noFile = false;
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
    // The code of the finding this one follows from (no-stub-folder: what
    // needs the missing stub library), or null: a cause of its own.
    const char* cause = nullptr;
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

    // While contexts are pushed, each reported finding goes through them,
    // the latest first; each completes what the finding lacks (a node, a
    // file, a cause): code deep below (a stub's analyzer) need not know
    // which document node or library file it is working for.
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

// A finding of `code` about `file` (empty: the document), at the severity
// of the code's row (core/DiagnosticCodes.h).
Diagnostic MakeFinding(const char* code, std::string file = std::string());
// The same at `severity`: REPORT_ERROR and REPORT_WARNING say at their call
// what they raise, and the tests hold every finding raised to its code's row.
Diagnostic MakeFinding(Severity severity, const char* code, std::string file = std::string());

// Raises `finding` where it is found: its message is the printf `format`,
// which the log gets under `tag` at the finding's level.
void RaiseFinding(Diagnostic finding, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));

// As LOG_ERROR and LOG_WARNING (core/Logger.h), and a finding of `code`.
#define REPORT_ERROR(function, code, ...) \
    RaiseFinding(MakeFinding(Severity::kError, code), LOG_TAG(function), __VA_ARGS__)
#define REPORT_WARNING(function, code, ...) \
    RaiseFinding(MakeFinding(Severity::kWarning, code), LOG_TAG(function), __VA_ARGS__)

// A log line's text without its tag ("[Pass::Operate():12]: ") and without
// the line feeds it may end in: what an author reads of it.
std::string LogTextWithoutTag(std::string_view text);

// "node 24 \"cam orbit\" (Floats To Vec3)", "node 24 (Float)", or "node 24".
std::string DescribeNode(const DiagnosticNode& node);

// What lumo shows an author of the findings (core/Diagnostic.h) a command
// meets: each on standard error as compilers print theirs,
//   demo.lumo:31:22: error: node 40 "intro" (Clip): no slot "Clip Lenght"; did you mean "Clip Length"? [unknown-slot]
// or, with --format json, all of them as one JSON array at the end. It also
// counts them: the exit statuses are read from these counts.
//
// Every warning and error of the engine is a finding; the log's lines are
// shown with -v only. A finding that follows from one shown before (its
// cause: what needs the missing stub library) is counted, and shown with -v
// only, as a note: one cause, one error.
#pragma once

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/Diagnostic.h"
#include "core/Logger.h"

enum class FindingFormat { kText, kJson };

// As REPORT_ERROR and REPORT_WARNING (core/Diagnostic.h), for what the lumo
// tool itself finds (an output it cannot write, a name the document lacks):
// its file is "lumo".
#define TOOL_ERROR(function, code, ...) \
    RaiseFinding(MakeFinding(Severity::kError, code, "lumo"), LOG_TAG(function), __VA_ARGS__)
#define TOOL_WARNING(function, code, ...) \
    RaiseFinding(MakeFinding(Severity::kWarning, code, "lumo"), LOG_TAG(function), __VA_ARGS__)

class FindingConsole {
public:
    // Listens to the logger and to the findings until it is destroyed.
    FindingConsole();
    ~FindingConsole();
    FindingConsole(const FindingConsole&) = delete;
    FindingConsole& operator=(const FindingConsole&) = delete;

    bool verbose = false;
    FindingFormat format = FindingFormat::kText;
    std::FILE* out = stderr;
    // The document as given on the command line: the file of findings that
    // name none.
    std::string document;

    int errors = 0;
    int warnings = 0;
    int notes = 0;
    // Every finding met, in order.
    std::vector<Diagnostic> findings;

    // Prints what waits for the end (the JSON array); call once, last.
    void Finish();

    // "FILE:LINE:COLUMN: error: TEXT [code]" (LINE and COLUMN when known).
    static std::string FormatText(const Diagnostic& finding, const std::string& document);
    // One JSON array of objects with severity, code, file, line, column,
    // node {id, name, class}, slot, stub and message.
    static std::string FormatJson(const std::vector<Diagnostic>& findings, const std::string& document);

private:
    void OnLog(LogMessage message);
    void OnFinding(const Diagnostic& finding);
    void Show(const Diagnostic& finding);
    // The codes of the findings shown: a later finding caused by one of
    // them is counted, and shown with -v only, as a note.
    std::set<std::string> causes;
    bool causeMatters = false;  // something the document has needed the cause
    int followOns = 0;
    DelegateOf<LogMessage> logListener;
    DelegateOf<const Diagnostic&> findingListener;
};

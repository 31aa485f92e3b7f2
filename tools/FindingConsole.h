// What lumo shows an author of the findings (core/Diagnostic.h) a command
// meets: each on standard error as compilers print theirs,
//   demo.lumo:31:22: error: node 40 "intro" (Clip): no slot "Clip Lenght"; did you mean "Clip Length"? [unknown-slot]
// or, with --format json, as one JSON value on standard output at the end:
// the command's result with its findings (validate: the array of findings
// alone). Standard output holds nothing else then; the log's lines (-v)
// always go to standard error. It also counts the findings: the exit
// status is read from these counts (ExitStatusOf).
//
// Every warning and error of the engine is a finding; the log's lines are
// shown with -v only. A finding that follows from one shown before (its
// cause: what needs the missing stub library) is counted, and shown with -v
// only, as a note: one cause, one error.
#pragma once

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Diagnostic.h"
#include "core/Logger.h"

class JsonWriter;

enum class FindingFormat { kText, kJson };

// As REPORT_ERROR and REPORT_WARNING (core/Diagnostic.h), for what the lumo
// tool itself finds (an output it cannot write, a name the document lacks):
// about no file.
#define TOOL_ERROR(function, code, ...) \
    RaiseFinding(MakeToolFinding(Severity::kError, code), LOG_TAG(function), __VA_ARGS__)
#define TOOL_WARNING(function, code, ...) \
    RaiseFinding(MakeToolFinding(Severity::kWarning, code), LOG_TAG(function), __VA_ARGS__)

// A finding of `code` about no file.
Diagnostic MakeToolFinding(Severity severity, const char* code);

class FindingConsole {
public:
    // Listens to the logger and to the findings until it is destroyed.
    FindingConsole();
    ~FindingConsole();
    FindingConsole(const FindingConsole&) = delete;
    FindingConsole& operator=(const FindingConsole&) = delete;

    bool verbose = false;
    FindingFormat format = FindingFormat::kText;
    // With --format json: standard output is the array of findings alone
    // (validate), not an object holding them.
    bool findingsAlone = false;
    // The document as given on the command line: the file of findings that
    // name none.
    std::string document;

    int errors = 0;
    int warnings = 0;
    int notes = 0;
    // Every finding met, in order.
    std::vector<Diagnostic> findings;

    bool Json() const { return format == FindingFormat::kJson; }
    // The object standard output holds with --format json: a command writes
    // its result's members into it (Key, then the value); Finish adds
    // "findings" and closes it.
    JsonWriter& Result();

    // Prints what waits for the end (the JSON value); call once, last.
    void Finish();

    // "FILE:LINE:COLUMN: error: TEXT [code]" (LINE and COLUMN when known).
    static std::string FormatText(const Diagnostic& finding, const std::string& document);
    // The findings as a JSON array of objects with severity, code, file,
    // line, column, node {id, name, class}, slot, stub, stubLine and message.
    static void WriteJson(JsonWriter& json, const std::vector<Diagnostic>& findings, const std::string& document);

private:
    void OnLog(LogMessage message);
    void OnFinding(const Diagnostic& finding);
    void Show(const Diagnostic& finding);
    // The codes of the findings shown: a later finding caused by one of
    // them is counted, and shown with -v only, as a note.
    std::set<std::string> causes;
    bool causeMatters = false;  // something the document has needed the cause
    int followOns = 0;
    std::unique_ptr<JsonWriter> result;
    DelegateOf<LogMessage> logListener;
    DelegateOf<const Diagnostic&> findingListener;
};

// The one rule of lumo's exit statuses: a command's own status when it
// could not do its work (kExitUnreadable, kExitNoEngine, kExitUsage, a
// signal's), else kExitErrors when an error was found, else kExitOk.
int ExitStatusOf(int commandStatus, const FindingConsole& console);

// What lumo shows an author of the findings (core/Diagnostic.h) a command
// meets: each on standard error as compilers print theirs,
//   demo.lumo:31:22: error: node 40 "intro" (Clip): no slot "Clip Lenght"; did you mean "Clip Length"? [unknown-slot]
// or, with --format json, all of them as one JSON array at the end. It also
// counts them: the exit statuses are read from these counts.
//
// The engine's log lines that are no finding's (a file that cannot be read,
// an OpenGL limit) become findings without a place, so nothing an author
// needs is lost; information lines are shown with -v only.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/Diagnostic.h"
#include "core/Logger.h"

enum class FindingFormat { kText, kJson };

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
    // After a finding that every later one follows from (no stub folder),
    // the later ones are counted, and shown with -v only, as notes.
    bool rootCause = false;
    bool rootCauseMatters = false;  // something the document has needed it
    int followOns = 0;
    DelegateOf<LogMessage> logListener;
    DelegateOf<const Diagnostic&> findingListener;
};

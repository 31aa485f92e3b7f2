/*
 * Collects a command's findings and log lines from construction until destruction, and decides
 * what the user sees. OnFinding drops repeats, turns findings that follow from an already-shown
 * cause into notes, and folds the ones caused by a missing stub folder into one error plus a
 * count. Show tallies each finding by severity, keeps it, and prints it at once as text on stderr.
 * Finish adds the count of hidden follow-on messages and, in JSON format, writes every kept
 * finding to stdout, either alone or under "findings" in the Result object. ExitStatusOf turns the
 * tallied errors into the command's exit status.
 */
#include "tools/FindingConsole.h"

#include <string_view>

#include "core/DiagnosticCodes.h"
#include "core/JsonWriter.h"
#include "tools/ExitStatus.h"

namespace {

// Any severity other than error or warning is named "note".
const char* SeverityName(Severity severity) {
    switch (severity) {
        case Severity::kError: return "error";
        case Severity::kWarning: return "warning";
        default: return "note";
    }
}

// The text of a finding: its node first, then where in a held stub's text.
std::string FindingMessage(const Diagnostic& finding) {
    std::string text;
    // The node's description comes first, then the line within its held stub text, then the
    // message.
    if (finding.hasNode) text = DescribeNode(finding.node) + ": ";
    if (finding.stubLine > 0) text += "line " + std::to_string(finding.stubLine) + " of its stub text: ";
    return text + finding.message;
}

// Whether two findings say the same of the same place.
bool SameFinding(const Diagnostic& a, const Diagnostic& b) {
    // Codes are compared by their characters, not by pointer. Severity is part of the match, so
    // the same message as a warning and as a note is shown twice.
    return a.severity == b.severity && std::string_view(a.code) == b.code && a.file == b.file && a.line == b.line &&
           a.column == b.column && a.stubLine == b.stubLine && a.hasNode == b.hasNode && a.node.id == b.node.id &&
           a.slot == b.slot && a.stub == b.stub && a.message == b.message;
}

}  // namespace

Diagnostic MakeToolFinding(Severity severity, const char* code) {
    Diagnostic finding = MakeFinding(severity, code);
    // With noFile set, the text form starts with "lumo" and the JSON "file" is null.
    finding.noFile = true;
    return finding;
}

int ExitStatusOf(int commandStatus, const FindingConsole& console) {
    // Statuses other than ok and errors (unreadable, no engine, usage, a signal) pass through
    // unchanged. Otherwise any error shown makes it kExitErrors: a command returning 0 with two
    // errors shown exits with 1.
    if (commandStatus != kExitOk && commandStatus != kExitErrors) return commandStatus;
    return console.errors > 0 || commandStatus == kExitErrors ? kExitErrors : kExitOk;
}

FindingConsole::FindingConsole()
    : logListener(Delegate::ForMember<FindingConsole, &FindingConsole::OnLog, LogMessage>(this)),
      findingListener(Delegate::ForMember<FindingConsole, &FindingConsole::OnFinding, const Diagnostic&>(this)) {
    // The delegates point at this console, so they are added here and removed in the destructor
    // before it goes.
    Logger::Get().AddSink(logListener);
    Diagnostics::Get().AddListener(findingListener);
}

FindingConsole::~FindingConsole() {
    Logger::Get().RemoveSink(logListener);
    Diagnostics::Get().RemoveListener(findingListener);
}

void FindingConsole::OnLog(LogMessage message) {
    // The log is shown with -v only, without the lines of findings, which
    // are shown as findings.
    if (!verbose || Diagnostics::Get().LoggingFinding() || Diagnostics::Get().LogLinesTaken()) return;
    std::fputs(message.text, stderr);
    std::fputc('\n', stderr);
}

void FindingConsole::OnFinding(const Diagnostic& finding) {
    // Said once: a library stub's error is met again by every material
    // whose program is built from it.
    for (const Diagnostic& shown : findings)
        if (SameFinding(shown, finding)) return;
    // What follows from a mistake told above (a stub's metadata line that
    // cannot be read) is a note under it.
    if (finding.cause != nullptr && std::string_view(finding.cause) != DiagnosticCodes::kNoStubFolder &&
        causes.count(finding.cause) != 0) {
        Diagnostic note = finding;
        note.severity = Severity::kNote;
        Show(note);
        return;
    }
    // Follow-ons of the missing stub folder are counted. The first error among them produces one
    // error with that code, and each original appears as a note only with -v; otherwise Finish
    // reports their number.
    if (finding.cause != nullptr && causes.count(finding.cause) != 0) {
        ++followOns;
        if (finding.severity == Severity::kError && !causeMatters) {
            // One error for the one cause, at the first thing it breaks.
            causeMatters = true;
            Diagnostic error;
            error.noFile = true;
            error.code = finding.cause;
            error.message = "the document needs the stub library: what uses it cannot be built without it (lumo -v "
                            "shows each message)";
            Show(error);
        }
        if (verbose) {
            Diagnostic note = finding;
            note.severity = Severity::kNote;
            Show(note);
        }
        return;
    }
    // Recording the code lets later findings that name it as their cause become notes.
    causes.insert(finding.code);
    Show(finding);
}

void FindingConsole::Show(const Diagnostic& finding) {
    // The tallies cover everything shown, including demoted notes and the synthesized error and
    // note; `errors` decides the exit status.
    if (finding.severity == Severity::kError) ++errors;
    if (finding.severity == Severity::kWarning) ++warnings;
    if (finding.severity == Severity::kNote) ++notes;
    // Kept findings serve both to drop repeats and to write the JSON at Finish; in JSON format
    // nothing is printed here.
    findings.push_back(finding);
    if (format == FindingFormat::kText) {
        std::fputs(FormatText(finding, document).c_str(), stderr);
        std::fputc('\n', stderr);
    }
}

void FindingConsole::Finish() {
    // The count is told only when -v did not already show each of those messages.
    if (followOns > 0 && !verbose) {
        Diagnostic note;
        note.severity = Severity::kNote;
        note.noFile = true;
        note.message = std::to_string(followOns) + " further messages follow from the missing stub folder (lumo -v " +
                       "shows them)";
        Show(note);
    }
    if (format == FindingFormat::kJson) {
        JsonWriter alone;
        // With findingsAlone the array is the whole output. Otherwise it goes under "findings" in
        // the Result object, which is closed here, so nothing may be added to Result after Finish.
        JsonWriter& json = findingsAlone ? alone : Result();
        if (!findingsAlone) json.Key("findings");
        WriteJson(json, findings, document);
        if (!findingsAlone) json.EndObject();
        // Stderr is flushed first so that text written there comes before the JSON on stdout.
        std::fflush(stderr);
        std::fputs(json.Text().c_str(), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

JsonWriter& FindingConsole::Result() {
    if (!result) {
        // The object is opened on first use and closed in Finish.
        result = std::make_unique<JsonWriter>();
        result->BeginObject();
    }
    return *result;
}

std::string FindingConsole::FormatText(const Diagnostic& finding, const std::string& document) {
    // The file part is "lumo" for noFile, otherwise the finding's own file, else the document's
    // path, and "lumo" again when that is empty; for example "doc.json:12:5: warning: <message>
    // [<code>]".
    std::string text = finding.noFile ? "lumo" : finding.file.empty() ? document : finding.file;
    if (text.empty()) text = "lumo";
    if (finding.line > 0) {
        text += ":" + std::to_string(finding.line);
        // A column is printed only after a line.
        if (finding.column > 0) text += ":" + std::to_string(finding.column);
    }
    text += std::string(": ") + SeverityName(finding.severity) + ": " + FindingMessage(finding);
    // `code` is read without a null check, so it must point at a string; an empty code adds no
    // brackets.
    if (finding.code[0] != 0) text += std::string(" [") + finding.code + "]";
    return text;
}

void FindingConsole::WriteJson(JsonWriter& json, const std::vector<Diagnostic>& findings, const std::string& document) {
    json.BeginArray();
    // Each object carries the same ten keys in the same order; "file" is null for noFile and
    // "node" is null without a node.
    for (const Diagnostic& f : findings) {
        json.BeginObject();
        json.Key("severity").String(SeverityName(f.severity));
        json.Key("code").StringOrNull(f.code);
        json.Key("file");
        if (f.noFile) {
            json.Null();
        } else {
            // The file falls back to the document's path, as in the text form.
            json.StringOrNull(f.file.empty() ? document : f.file);
        }
        json.Key("line").PositiveOrNull(f.line);
        json.Key("column").PositiveOrNull(f.column);
        json.Key("node");
        if (f.hasNode) {
            json.BeginObject().Key("id").Int(f.node.id).Key("name").String(f.node.name);
            json.Key("class").String(f.node.className).EndObject();
        } else {
            json.Null();
        }
        json.Key("slot").StringOrNull(f.slot);
        json.Key("stub").StringOrNull(f.stub);
        json.Key("stubLine").PositiveOrNull(f.stubLine);
        json.Key("message").String(f.message);
        json.EndObject();
    }
    json.EndArray();
}

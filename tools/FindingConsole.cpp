#include "tools/FindingConsole.h"

#include <string_view>

#include "core/DiagnosticCodes.h"

namespace {

const char* SeverityName(Severity severity) {
    switch (severity) {
        case Severity::kError: return "error";
        case Severity::kWarning: return "warning";
        default: return "note";
    }
}

std::string JsonString(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '\n') {
            quoted += "\\n";
        } else if (c == '\t') {
            quoted += "\\t";
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// The text of a finding: its node first, then where in a held stub's text.
std::string Message(const Diagnostic& finding) {
    std::string text;
    if (finding.hasNode) text = DescribeNode(finding.node) + ": ";
    if (finding.stubLine > 0) text += "line " + std::to_string(finding.stubLine) + " of its stub text: ";
    return text + finding.message;
}

// Whether two findings say the same of the same place.
bool SameFinding(const Diagnostic& a, const Diagnostic& b) {
    return a.severity == b.severity && std::string_view(a.code) == b.code && a.file == b.file && a.line == b.line &&
           a.column == b.column && a.stubLine == b.stubLine && a.hasNode == b.hasNode && a.node.id == b.node.id &&
           a.slot == b.slot && a.stub == b.stub && a.message == b.message;
}

}  // namespace

FindingConsole::FindingConsole()
    : logListener(Delegate::ForMember<FindingConsole, &FindingConsole::OnLog, LogMessage>(this)),
      findingListener(Delegate::ForMember<FindingConsole, &FindingConsole::OnFinding, const Diagnostic&>(this)) {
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
    std::fputs(message.text, out);
    std::fputc('\n', out);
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
    if (finding.cause != nullptr && causes.count(finding.cause) != 0) {
        ++followOns;
        if (finding.severity == Severity::kError && !causeMatters) {
            // One error for the one cause, at the first thing it breaks.
            causeMatters = true;
            Diagnostic error;
            error.file = "lumo";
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
    causes.insert(finding.code);
    Show(finding);
}

void FindingConsole::Show(const Diagnostic& finding) {
    if (finding.severity == Severity::kError) ++errors;
    if (finding.severity == Severity::kWarning) ++warnings;
    if (finding.severity == Severity::kNote) ++notes;
    findings.push_back(finding);
    if (format == FindingFormat::kText) {
        std::fputs(FormatText(finding, document).c_str(), out);
        std::fputc('\n', out);
    }
}

void FindingConsole::Finish() {
    if (followOns > 0 && !verbose) {
        Diagnostic note;
        note.severity = Severity::kNote;
        note.file = "lumo";
        note.message = std::to_string(followOns) + " further messages follow from the missing stub folder (lumo -v " +
                       "shows them)";
        Show(note);
    }
    if (format == FindingFormat::kJson) {
        std::fputs(FormatJson(findings, document).c_str(), out);
        std::fputc('\n', out);
    }
    std::fflush(out);
}

std::string FindingConsole::FormatText(const Diagnostic& finding, const std::string& document) {
    std::string text = finding.file.empty() ? document : finding.file;
    if (text.empty()) text = "lumo";
    if (finding.line > 0) {
        text += ":" + std::to_string(finding.line);
        if (finding.column > 0) text += ":" + std::to_string(finding.column);
    }
    text += std::string(": ") + SeverityName(finding.severity) + ": " + Message(finding);
    if (finding.code[0] != 0) text += std::string(" [") + finding.code + "]";
    return text;
}

std::string FindingConsole::FormatJson(const std::vector<Diagnostic>& findings, const std::string& document) {
    std::string json = "[";
    for (size_t i = 0; i < findings.size(); ++i) {
        const Diagnostic& f = findings[i];
        json += i == 0 ? "\n  {" : ",\n  {";
        json += "\"severity\": " + JsonString(SeverityName(f.severity));
        json += ", \"code\": " + JsonString(f.code);
        json += ", \"file\": " + JsonString(f.file.empty() ? document : f.file);
        json += ", \"line\": " + (f.line > 0 ? std::to_string(f.line) : std::string("null"));
        json += ", \"column\": " + (f.column > 0 ? std::to_string(f.column) : std::string("null"));
        json += ", \"node\": ";
        json += f.hasNode ? "{\"id\": " + std::to_string(f.node.id) + ", \"name\": " + JsonString(f.node.name) +
                                ", \"class\": " + JsonString(f.node.className) + "}"
                          : std::string("null");
        json += ", \"slot\": " + (f.slot.empty() ? std::string("null") : JsonString(f.slot));
        json += ", \"stub\": " + (f.stub.empty() ? std::string("null") : JsonString(f.stub));
        json += ", \"stubLine\": " + (f.stubLine > 0 ? std::to_string(f.stubLine) : std::string("null"));
        json += ", \"message\": " + JsonString(f.message) + "}";
    }
    return json + (findings.empty() ? "]" : "\n]");
}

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

// What a missing stub library breaks: the stubs the engine's own passes and
// materials cannot find, and the passes that cannot be built for it. The
// document's own mistakes are shown as ever.
bool FollowsFromMissingLibrary(const Diagnostic& finding) {
    const std::string_view code = finding.code;
    if (code == DiagnosticCodes::kPassBuild || code == DiagnosticCodes::kShaderCompile) return true;
    // A Solid Material's slots are its library stub's parameters.
    if (code == DiagnosticCodes::kUnknownSlot) return finding.node.className == "Solid Material";
    if (code != DiagnosticCodes::kEngineMessage && code != DiagnosticCodes::kStubMetadata) return false;
    for (const char* symptom : {"stub library", "has no \":name\" line", "No built-in shadow pass"})
        if (finding.message.find(symptom) != std::string::npos) return true;
    return false;
}

// Whether two findings say the same of the same place.
bool SameFinding(const Diagnostic& a, const Diagnostic& b) {
    return a.severity == b.severity && std::string_view(a.code) == b.code && a.file == b.file && a.line == b.line &&
           a.column == b.column && a.stubLine == b.stubLine && a.hasNode == b.hasNode && a.node.id == b.node.id &&
           a.slot == b.slot && a.stub == b.stub && a.message == b.message;
}

// The text of a finding: its node first, then where in a held stub's text.
std::string Message(const Diagnostic& finding) {
    std::string text;
    if (finding.hasNode) text = DescribeNode(finding.node) + ": ";
    if (finding.stubLine > 0) text += "line " + std::to_string(finding.stubLine) + " of its stub text: ";
    return text + finding.message;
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
    if (Diagnostics::Get().LoggingFinding() || Diagnostics::Get().LogLinesTaken()) return;
    if (message.level < kLogWarning) {
        if (verbose) {
            std::fputs(message.text, out);
            std::fputc('\n', out);
        }
        return;
    }
    Diagnostic finding;
    finding.severity = message.level == kLogError ? Severity::kError : Severity::kWarning;
    finding.code = DiagnosticCodes::kEngineMessage;
    // The tag names a C++ function: of no use to an author.
    finding.message = LogTextWithoutTag(message.text);
    OnFinding(finding);
}

void FindingConsole::OnFinding(const Diagnostic& finding) {
    const std::string_view code = finding.code;
    // Said once: a library stub's error is met again by every material
    // whose program is built from it.
    for (const Diagnostic& shown : findings)
        if (SameFinding(shown, finding)) return;
    if (rootCause && FollowsFromMissingLibrary(finding)) {
        ++followOns;
        if (finding.severity == Severity::kError && !rootCauseMatters) {
            // One error for the one cause, at the first thing it breaks.
            rootCauseMatters = true;
            Diagnostic error;
            error.file = "lumo";
            error.code = DiagnosticCodes::kNoStubFolder;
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
    if (code == DiagnosticCodes::kNoStubFolder) rootCause = true;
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

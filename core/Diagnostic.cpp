#include "core/Diagnostic.h"

#include "core/Logger.h"

Diagnostics& Diagnostics::Get() {
    // Made on first use, like the logger, so static initializers may report.
    static Diagnostics* instance = new Diagnostics();
    return *instance;
}

void Diagnostics::Report(const Diagnostic& finding, const char* tag, const std::string& logText) {
    const int level = finding.severity == Severity::kError     ? kLogError
                      : finding.severity == Severity::kWarning ? kLogWarning
                                                               : kLogInfo;
    loggingFinding = true;
    Logger::Get().Print(level, tag, "%s", logText.c_str());
    loggingFinding = false;
    Deliver(finding);
}

void Diagnostics::Deliver(const Diagnostic& finding) {
    if (contexts.empty()) {
        listeners.Fire(finding);
        return;
    }
    Diagnostic completed = finding;
    (*contexts.back())(completed);
    listeners.Fire(completed);
}

std::string LogTextWithoutTag(std::string_view text) {
    if (const size_t end = text.find("]: "); !text.empty() && text[0] == '[' && end != std::string_view::npos)
        text.remove_prefix(end + 3);
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    return std::string(text);
}

void PlaceInStubFile(Diagnostic& finding, const std::string& file) {
    finding.file = file;
    finding.line = finding.stubLine;
    finding.column = 0;
    finding.stubLine = 0;
}

std::string DescribeNode(const DiagnosticNode& node) {
    std::string text = "node " + std::to_string(node.id);
    if (!node.name.empty()) text += " \"" + node.name + "\"";
    if (!node.className.empty()) text += " (" + node.className + ")";
    return text;
}

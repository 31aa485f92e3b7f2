/*
 * Routes findings. Report logs a finding's text at the log level its severity maps to, then
 * Deliver passes the finding through the pushed contexts and on to the listeners. MakeFinding
 * builds a finding, and RaiseFinding formats its message and reports it. Two helpers turn a log
 * line or a node into the text an author reads.
 */
#include "core/Diagnostic.h"

#include <cstdarg>
#include <cstdio>

#include "core/DiagnosticCodes.h"
#include "core/Logger.h"
#include "core/TextFormat.h"

Diagnostics& Diagnostics::Get() {
    // Made on first use, like the logger, so static initializers may report.
    static Diagnostics* instance = new Diagnostics();
    return *instance;
}

void Diagnostics::Report(const Diagnostic& finding, const char* tag, const std::string& logText) {
    const int level = finding.severity == Severity::kError     ? kLogError
                      : finding.severity == Severity::kWarning ? kLogWarning
                                                               : kLogInfo;
    // The flag is set only around the log call, so a sink that sees the line can tell it belongs
    // to a finding; a note is logged as information.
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
    // Contexts work on a copy, the last pushed first, so an inner context fills fields before an
    // outer one sees them. The caller's finding is left unchanged.
    for (auto context = contexts.rbegin(); context != contexts.rend(); ++context) (**context)(completed);
    listeners.Fire(completed);
}

Diagnostic MakeFinding(const char* code, std::string file) {
    const DiagnosticCode* row = DiagnosticCodes::Find(code);
    // A code with no row in the table is raised as an error.
    return MakeFinding(row != nullptr ? row->severity : Severity::kError, code, std::move(file));
}

Diagnostic MakeFinding(Severity severity, const char* code, std::string file) {
    Diagnostic finding;
    finding.severity = severity;
    finding.code = code;
    finding.file = std::move(file);
    return finding;
}

void RaiseFinding(Diagnostic finding, const char* tag, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatTextV(format, args);
    va_end(args);
    // The log's line is the text as it is; the finding's without the line
    // feeds some texts end in.
    finding.message = text;
    while (!finding.message.empty() && finding.message.back() == '\n') finding.message.pop_back();
    Diagnostics::Get().Report(finding, tag, text);
}

std::string LogTextWithoutTag(std::string_view text) {
    // Only a leading '[' followed later by "]: " counts as a tag: "[Pass::Operate():12]: bad\n"
    // gives "bad". Text without such a tag keeps its start and loses only its trailing line feeds.
    if (const size_t end = text.find("]: "); !text.empty() && text[0] == '[' && end != std::string_view::npos)
        text.remove_prefix(end + 3);
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    return std::string(text);
}

std::string DescribeNode(const DiagnosticNode& node) {
    std::string text = "node " + std::to_string(node.id);
    if (!node.name.empty()) text += " \"" + node.name + "\"";
    if (!node.className.empty()) text += " (" + node.className + ")";
    return text;
}

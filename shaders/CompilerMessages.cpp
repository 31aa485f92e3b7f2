#include "shaders/CompilerMessages.h"

#include <cctype>
#include <string_view>

#include "core/DiagnosticCodes.h"

namespace {

// The program line a line of an info log names, or 0: Mesa writes
// "0:191(2): error: ...", other drivers "0(191) : error C0000: ...".
int ProgramLine(std::string_view text, std::string_view& rest) {
    size_t i = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    if (i == 0 || i >= text.size() || (text[i] != ':' && text[i] != '(')) return 0;
    ++i;
    int line = 0;
    const size_t digits = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) line = line * 10 + (text[i++] - '0');
    if (i == digits) return 0;
    // Skip the column and the separators up to the text.
    while (i < text.size() && text[i] != ':') ++i;
    if (i < text.size()) ++i;
    while (i < text.size() && text[i] == ' ') ++i;
    rest = text.substr(i);
    return line;
}

const StubSpan* SpanOf(const std::vector<StubSpan>& spans, int line) {
    for (const StubSpan& span : spans)
        if (line >= span.firstLine && line < span.firstLine + static_cast<int>(span.codeLines.size())) return &span;
    return nullptr;
}

}  // namespace

std::vector<Diagnostic> MapCompilerMessages(const std::vector<BuildMessage>& messages, const ShaderSource& source,
                                            const void* pass) {
    bool fragment = false;
    for (const BuildMessage& message : messages)
        if (message.text.find("Fragment shader compilation failed.") != std::string::npos) fragment = true;
    const std::vector<StubSpan>& spans = fragment ? source.fragmentSpans : source.vertexSpans;
    const char* stage = fragment ? "fragment" : "vertex";

    std::vector<Diagnostic> findings;
    std::string noResult;  // the pass's own word that no program came of it
    for (const BuildMessage& message : messages) {
        if (message.level < kLogError) continue;
        if (message.text.find("Missing shader compilation result.") != std::string::npos) {
            noResult = LogTextWithoutTag(message.text);
            continue;
        }
        const std::string withoutTag = LogTextWithoutTag(message.text);
        std::string_view text = withoutTag;
        bool placed = false;
        while (!text.empty()) {
            const size_t end = text.find('\n');
            const std::string_view line = text.substr(0, end);
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
            std::string_view what;
            const int programLine = ProgramLine(line, what);
            if (programLine == 0) continue;
            Diagnostic finding;
            finding.code = DiagnosticCodes::kShaderCompile;
            if (what.substr(0, 9) == "warning: ") {
                finding.severity = Severity::kWarning;
                what.remove_prefix(9);
            } else if (what.substr(0, 7) == "error: ") {
                what.remove_prefix(7);
            }
            if (const StubSpan* span = SpanOf(spans, programLine)) {
                finding.subject = span->stub;
                finding.stub = span->name;
                finding.stubLine = span->codeLines[static_cast<size_t>(programLine - span->firstLine)];
                finding.message = std::string(what);
            } else {
                finding.subject = pass;
                finding.message = "line " + std::to_string(programLine) + " of the generated " + stage +
                                  " program (`lumo shaders` prints it): " + std::string(what);
            }
            findings.push_back(std::move(finding));
            placed = true;
        }
        if (!placed) {
            // A linker's message names no line.
            Diagnostic finding;
            finding.code = DiagnosticCodes::kShaderCompile;
            finding.subject = pass;
            finding.message = withoutTag;
            findings.push_back(std::move(finding));
        }
    }
    if (findings.empty()) {
        Diagnostic finding;
        finding.code = DiagnosticCodes::kShaderCompile;
        finding.subject = pass;
        finding.message = noResult.empty() ? "the program was not built" : noResult;
        findings.push_back(std::move(finding));
    }
    return findings;
}

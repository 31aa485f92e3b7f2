#include "shaders/CompilerMessages.h"

#include <cctype>
#include <string_view>

#include "core/DiagnosticCodes.h"
#include "shaders/StubNode.h"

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

// Whether the compiler's text names `name` as it quotes names: `name' (Mesa),
// "name" or 'name' (other drivers).
bool Names(std::string_view text, const std::string& name) {
    for (const char* quotes : {"`'", "\"\"", "''"}) {
        const std::string quoted = quotes[0] + name + quotes[1];
        if (text.find(quoted) != std::string_view::npos) return true;
    }
    return false;
}

const StubSpan* SpanOf(const std::vector<StubSpan>& spans, int line) {
    for (const StubSpan& span : spans)
        if (line >= span.firstLine && line < span.firstLine + static_cast<int>(span.codeLines.size())) return &span;
    return nullptr;
}

}  // namespace

std::vector<Diagnostic> MapCompilerMessages(const std::vector<ProgramMessage>& messages, const ShaderSource& source,
                                            const void* pass) {
    std::vector<Diagnostic> findings;
    for (const ProgramMessage& message : messages) {
        if (!message.error) continue;
        // A stage's compiler numbers that stage's lines; a linker's message
        // is about the two together.
        static const std::vector<StubSpan> kNoSpans;
        const ProgramMessage::Stage stageOf = message.stage;
        const std::vector<StubSpan>& spans = stageOf == ProgramMessage::Stage::Fragment ? source.fragmentSpans
                                             : stageOf == ProgramMessage::Stage::Vertex ? source.vertexSpans
                                                                                        : kNoSpans;
        const char* stage = stageOf == ProgramMessage::Stage::Fragment ? "fragment program"
                            : stageOf == ProgramMessage::Stage::Vertex ? "vertex program"
                                                                       : "program";
        std::string_view text = message.text;
        bool placed = false;
        // A stub whose metadata lines could not all be read: what the
        // compiler says of the names they would have declared, and all it
        // says after that (of the expressions that then have no type),
        // follows from their errors.
        bool followsFromMetadata = false;
        // A compiler's first error in a stage is the one to fix: what it
        // says after it (a declaration of the wrong type, then each use of
        // the name) mostly follows from it, and is told as notes under it.
        bool erred = false;
        int lastLine = 0;  // the program line of the last finding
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
                finding.code = DiagnosticCodes::kShaderWarning;
                what.remove_prefix(9);
            } else if (what.substr(0, 7) == "error: ") {
                what.remove_prefix(7);
            }
            // A candidate of "no matching function for call to ...; candidates
            // are:" continues the message before it.
            if (placed && !what.empty() && what.front() == ' ' && programLine == lastLine) {
                const size_t start = what.find_first_not_of(' ');
                std::string& previous = findings.back().message;
                if (previous.back() != ':') previous += ',';
                previous += ' ';
                previous += what.substr(start == std::string_view::npos ? what.size() : start);
                continue;
            }
            lastLine = programLine;
            if (const StubSpan* span = SpanOf(spans, programLine)) {
                const StubMetadata* metadata = span->stub ? span->stub->GetMetadata() : nullptr;
                if (metadata && !metadata->lostNames.empty()) {
                    bool lost = false;
                    for (const std::string& name : metadata->lostNames) lost = lost || Names(what, name);
                    if (lost || followsFromMetadata) {
                        followsFromMetadata = true;
                        finding.severity = Severity::kNote;
                        finding.cause = DiagnosticCodes::kStubMetadata;
                    }
                }
                finding.subject = span->stub;
                finding.stub = span->name;
                finding.stubLine = span->codeLines[static_cast<size_t>(programLine - span->firstLine)];
                finding.message = std::string(what);
            } else {
                finding.subject = pass;
                finding.message = "line " + std::to_string(programLine) + " of the generated " + stage +
                                  " (`lumo shaders` prints it): " + std::string(what);
            }
            if (finding.severity == Severity::kError) {
                if (erred) {
                    finding.severity = Severity::kNote;
                    finding.cause = DiagnosticCodes::kShaderCompile;
                }
                erred = true;
            }
            findings.push_back(std::move(finding));
            placed = true;
        }
        if (!placed) {
            // A linker's message names no line.
            Diagnostic finding;
            finding.code = DiagnosticCodes::kShaderCompile;
            finding.subject = pass;
            finding.message = message.text;
            findings.push_back(std::move(finding));
        }
    }
    if (findings.empty()) {
        Diagnostic finding;
        finding.code = DiagnosticCodes::kShaderCompile;
        finding.subject = pass;
        finding.message = "the program was not built, and the compiler said nothing of it";
        findings.push_back(std::move(finding));
    }
    return findings;
}

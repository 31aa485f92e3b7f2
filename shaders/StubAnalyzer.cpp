/*
 * Reads a stub text line by line into a StubMetadata record: lines whose first token is a colon go
 * to the metadata parsers, and every other line is appended to the code along with its editor
 * line. The parsers never report anything directly; they queue findings through Tell, and FromText
 * reports them all after the last line, when the stub's name is known and can be stamped on each.
 * A metadata line that cannot be read is skipped, and the name it would have declared is kept in
 * lostNames. TokenToType reports an unknown type and takes it as void, and its callers detect this
 * by the growth of the queue.
 */
#include "shaders/StubAnalyzer.h"

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/EditDistance.h"
#include "core/Logger.h"
#include "core/TextFormat.h"
#include "graph/Node.h"
#include "shaders/GlobalUniforms.h"

using Shaders::StubToken;
using Shaders::TokenKind;

std::unique_ptr<StubMetadata> StubAnalyzer::FromText(const char* text) {
    // A null text is read as the empty text, which has no name line, so it yields null.
    if (!text) text = "";
    StubAnalyzer analyzer;
    // The analyzer's own messages number lines as the tokenizer does (by
    // carriage returns); findings and the builder's spans need the line an
    // editor shows, counted here by line feeds.
    const char* counted = text;
    int editorLine = 1;
    for (const Shaders::StubLine& line : Shaders::SplitLines(text)) {
        // The pointer only moves forward, so each line feed before a line's text is counted once;
        // this relies on SplitLines giving the lines in text order.
        for (; counted < line.text; ++counted)
            if (*counted == '\n') ++editorLine;
        analyzer.lineNumber = line.number;
        analyzer.editorLine = editorLine;
        // A line whose first token is a colon is metadata and never becomes code.
        if (line.tokens.front().kind == TokenKind::Colon) {
            analyzer.AnalyzeMetadataLine(line.tokens);
        } else {
            analyzer.result.code.append(line.text, static_cast<size_t>(line.textLength));
            analyzer.result.code += '\n';
            analyzer.result.codeLines.push_back(editorLine);
        }
    }
    // Findings are reported only now, after every line is read, so that a ":name" line anywhere,
    // even one after the faulty line, names the stub in each finding.
    for (StubAnalyzer::Told& finding : analyzer.told) {
        if (analyzer.hasName) finding.finding.stub = analyzer.result.name;
        // Errors and warnings go to Report with their log text; notes are handled below.
        if (finding.finding.severity != Severity::kNote) {
            Diagnostics::Get().Report(finding.finding, finding.tag, finding.logText);
            continue;
        }
        // A note that follows from an error just told: the log keeps its
        // line as an error of its own.
        {
            // A note is printed to the log at error level with its own text while the
            // TakenLogLines scope is held, then handed to Deliver rather than Report.
            const TakenLogLines taken;
            Logger::Get().Print(kLogError, finding.tag, "%s", finding.logText.c_str());
        }
        Diagnostics::Get().Deliver(finding.finding);
    }
    // All queued findings are reported before this check, so a nameless stub still tells what else
    // was wrong with it.
    if (!analyzer.hasName) {
        REPORT_ERROR("StubAnalyzer::FromText", DiagnosticCodes::kStubMetadata, "Shader stub has no name.");
        // The text, for the log only: the finding says what is wrong.
        const TakenLogLines taken;
        LOG_WARNING("StubAnalyzer::FromText", "source:\n%s", text);
        return nullptr;
    }
    return std::make_unique<StubMetadata>(std::move(analyzer.result));
}

Diagnostic StubAnalyzer::AtLine() const {
    // Findings made here carry the editor line, not the tokenizer's line number used in the log
    // texts.
    Diagnostic finding = MakeFinding(DiagnosticCodes::kStubMetadata);
    finding.stubLine = editorLine;
    return finding;
}

void StubAnalyzer::Tell(Diagnostic finding, const char* tag, std::string message, std::string logText) {
    finding.message = std::move(message);
    told.push_back(Told{std::move(finding), tag, std::move(logText)});
}

void StubAnalyzer::Lose(const Tokens& tokens) {
    // In ":keyword TYPE NAME" the name is the fourth token; a shorter line declares no name, so
    // nothing is noted.
    if (tokens.size() >= 4) result.lostNames.emplace_back(tokens[3].Value());
}

bool StubMetadata::Lost(std::string_view text) const {
    // An exact, case-sensitive comparison against every lost name.
    for (const std::string& name : lostNames)
        if (name == text) return true;
    return false;
}

namespace {
// How a metadata line of each keyword is written, for the messages.
std::string Usage(std::string_view keyword) {
    if (keyword == "name") return ":name \"group/name\"";
    if (keyword == "returns") return ":returns TYPE (void, float, vec2, vec3, vec4, mat4 or a sampler)";
    return ":" + std::string(keyword) + " TYPE NAME";
}

// The keyword a global uniform of `type` is declared with.
const char* GlobalTypeName(ValueType type) {
    // Only the table's types are named; every sampler global is named sampler2D, whatever kind its
    // line declared, and any other type gives void.
    switch (type) {
        case kFloat: return "float";
        case kVec2: return "vec2";
        case kVec3: return "vec3";
        case kVec4: return "vec4";
        case kMatrix: return "mat4";
        case kTexture: return "sampler2D";
        default: return "void";
    }
}
}  // namespace

void StubAnalyzer::AnalyzeMetadataLine(const Tokens& tokens) {
    // A lone colon: there is nothing to dispatch on, and no name is lost.
    if (tokens.size() < 2) {
        Tell(AtLine(), LOG_TAG("StubAnalyzer::AnalyzeMetadataLine"),
             "a ':' without a keyword: write :name, :returns, :param, :input, :output or :global, or remove the line",
             FormatText("line %d: Line empty.", lineNumber));
        return;
    }
    switch (tokens[1].kind) {
        case TokenKind::Name:
            AnalyzeName(tokens);
            break;
        case TokenKind::Returns:
            AnalyzeReturns(tokens);
            break;
        case TokenKind::Param:
            AnalyzeParam(tokens);
            break;
        case TokenKind::Input:
            AnalyzeVariable(tokens, result.inputs);
            break;
        case TokenKind::Output:
            AnalyzeVariable(tokens, result.outputs);
            break;
        case TokenKind::Global:
            AnalyzeGlobal(tokens);
            break;
        default: {
            const std::string kind(tokens[1].Text());
            static const std::vector<std::string> kKeywords = {":name",  ":returns", ":param",
                                                               ":input", ":output",  ":global"};
            std::string message = "unknown metadata keyword ':" + kind + "'";
            // Suggestions are computed with the colon restored, so ":nmae" is compared against
            // ":name" and the other keywords.
            const std::vector<std::string> closest = ClosestNames(":" + kind, kKeywords);
            message += closest.empty() ? " (the keywords are :name, :returns, :param, :input, :output and :global)."
                                       : DidYouMean(closest);
            // With four or more tokens, the fourth is the name that goes undeclared; Lose below
            // also notes it.
            message += tokens.size() >= 4 ? " The line is ignored, so \"" + std::string(tokens[3].Value()) +
                                                "\" is not declared."
                                          : " The line is ignored.";
            Lose(tokens);
            Tell(AtLine(), LOG_TAG("StubAnalyzer::AnalyzeMetadataLine"), std::move(message),
                 FormatText("line %d: unknown metadata type '%s'.", lineNumber, kind.c_str()));
            break;
        }
    }
}

void StubAnalyzer::AnalyzeName(const Tokens& tokens) {
    // Exactly three tokens are accepted: colon, keyword and a string literal; anything else leaves
    // the name as it was. A later valid ":name" line replaces an earlier one.
    if (tokens.size() != 3 || tokens[2].kind != TokenKind::String) {
        Tell(AtLine(), LOG_TAG("StubAnalyzer::AnalyzeName"), "wrong syntax: write " + Usage("name"),
             FormatText("line %d: Wrong syntax, use ':name \"<name>\"'", lineNumber));
        return;
    }
    result.name = std::string(tokens[2].Value());
    hasName = true;
}

void StubAnalyzer::AnalyzeReturns(const Tokens& tokens) {
    // A bad line leaves returnType as it was: void, unless an earlier line set it.
    if (tokens.size() != 3) {
        Tell(AtLine(), LOG_TAG("StubAnalyzer::AnalyzeReturns"), "wrong syntax: write " + Usage("returns"),
             FormatText("line %d: Wrong syntax, use ':returns [void|float|vec2|vec3|vec4]'", lineNumber));
        return;
    }
    // An unknown type is reported by TokenToType and stored as void.
    result.returnType = TokenToType(tokens[2]);
}

void StubAnalyzer::AnalyzeParam(const Tokens& tokens) {
    if (tokens.size() < 4) {
        Tell(AtLine(), LOG_TAG("StubAnalyzer::AnalyzeParam"), "wrong syntax: write " + Usage("param"),
             FormatText("line %d: Wrong syntax, use ':param <type> <name>'", lineNumber));
        return;
    }
    StubParam param;
    // TokenToType reports an unknown type by queuing a finding, so growth of the queue marks one.
    const size_t toldBefore = told.size();
    param.type = TokenToType(tokens[2]);
    // Declared as void, it stands for nothing the code can use.
    if (told.size() > toldBefore) Lose(tokens);
    // Tokens past the name are ignored, and the parameter is kept even when its type was taken as
    // void.
    param.name = InternSlotName(tokens[3].Value());
    param.line = editorLine;
    result.params.push_back(std::move(param));
}

void StubAnalyzer::AnalyzeVariable(const Tokens& tokens, std::vector<StubVariable>& list) {
    if (tokens.size() < 4) {
        // The usage text follows the keyword: ":input TYPE NAME" or ":output TYPE NAME".
        Tell(AtLine(), LOG_TAG("StubAnalyzer::AnalyzeVariable"),
             "wrong syntax: write " + Usage(tokens[1].Text()), FormatText("line %d: Wrong syntax", lineNumber));
        return;
    }
    StubVariable variable;
    // Unlike with params, an unknown type here is kept as void and the name is not noted as lost.
    variable.type = TokenToType(tokens[2]);
    variable.name = std::string(tokens[3].Value());
    list.push_back(std::move(variable));
}

void StubAnalyzer::AnalyzeGlobal(const Tokens& tokens) {
    if (tokens.size() < 4) {
        Tell(AtLine(), LOG_TAG("StubAnalyzer::AnalyzeGlobal"), "wrong syntax: write " + Usage("global"),
             FormatText("line %d: Wrong syntax", lineNumber));
        return;
    }
    const std::string name(tokens[3].Value());
    // The name is checked first: an unknown global is rejected before its type is read, so a
    // misspelt type on that line is not reported.
    const int id = GlobalUniformTable::FindByName(tokens[3].Text());
    if (id < 0) {
        std::vector<std::string> known;
        // The table ends at the first row with a negative id; every name before it is offered for
        // the suggestion.
        for (const GlobalUniformInfo* row = GlobalUniformTable::Rows(); row->id >= 0; ++row) known.push_back(row->name);
        Diagnostic finding;
        // Built by hand rather than with AtLine, so it carries the unknown-global code instead of
        // the stub-metadata code.
        finding.code = DiagnosticCodes::kUnknownGlobal;
        finding.stubLine = editorLine;
        Lose(tokens);
        Tell(finding, LOG_TAG("StubAnalyzer::AnalyzeGlobal"),
             "no global uniform \"" + name + "\"" + DidYouMean(ClosestNames(name, known)),
             "line " + std::to_string(lineNumber) + ": Unrecognized global uniform '" + name + "'.");
        return;
    }
    const size_t toldBefore = told.size();
    const ValueType type = TokenToType(tokens[2]);
    // The declared type must equal the table's type; since all three sampler keywords map to
    // kTexture, any of them passes for a texture global.
    if (type != GlobalUniformTable::TypeOf(id)) {
        Lose(tokens);
        // A misspelt type keyword was told just now: this follows from it.
        Diagnostic finding = AtLine();
        // If TokenToType has just queued an unknown-type error, the mismatch follows from it and
        // becomes a note caused by that error. For example, ":global flaot NAME" for a float
        // global gives one error for "flaot" and one note.
        if (told.size() > toldBefore) {
            finding.severity = Severity::kNote;
            finding.cause = DiagnosticCodes::kStubMetadata;
        }
        Tell(finding, LOG_TAG("StubAnalyzer::AnalyzeGlobal"),
             "global uniform \"" + name + "\" is of type " + GlobalTypeName(GlobalUniformTable::TypeOf(id)) +
                 ", not " + std::string(tokens[2].Text()) + "; the line is ignored",
             FormatText("line %d: wrong type for global uniform '%s'.", lineNumber, name.c_str()));
        return;
    }
    StubGlobal global;
    global.type = type;
    global.name = name;
    global.globalId = id;
    // The sampler kind survives only in these flags, since the type is kTexture for all three
    // keywords.
    global.multisample = tokens[2].kind == TokenKind::Sampler2DMS;
    global.shadow = tokens[2].kind == TokenKind::Sampler2DShadow;
    result.globals.push_back(std::move(global));
}

ValueType StubAnalyzer::TokenToType(const StubToken& token) {
    switch (token.kind) {
        case TokenKind::Float:
            return kFloat;
        case TokenKind::Vec2:
            return kVec2;
        case TokenKind::Vec3:
            return kVec3;
        case TokenKind::Vec4:
            return kVec4;
        case TokenKind::Mat4:
            return kMatrix;
        case TokenKind::Sampler2D:
        case TokenKind::Sampler2DMS:
        case TokenKind::Sampler2DShadow:
            return kTexture;
        case TokenKind::Void:
            return kNone;
        // Any other token, such as a misspelt keyword, a name or a string, is reported with the
        // closest known type names and read as void.
        default: {
            const std::string value(token.Value());
            static const std::vector<std::string> kTypes = {"float",     "vec2",        "vec3",
                                                            "vec4",      "mat4",        "sampler2D",
                                                            "sampler2DMS", "sampler2DShadow", "void"};
            const std::vector<std::string> closest = ClosestNames(value, kTypes);
            Tell(AtLine(), LOG_TAG("StubAnalyzer::TokenToType"),
                 "unknown type '" + value + "'" +
                     (closest.empty() ? " (the types are float, vec2, vec3, vec4, mat4, sampler2D, sampler2DMS, "
                                        "sampler2DShadow and void)."
                                      : DidYouMean(closest)) +
                     " It is taken as void.",
                 FormatText("line %d: Wrong type '%s'", lineNumber, value.c_str()));
            // A valid "void" also yields kNone, so callers can tell the two apart only by the
            // queued finding.
            return kNone;
        }
    }
}

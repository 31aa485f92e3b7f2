#include "shaders/StubAnalyzer.h"

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/EditDistance.h"
#include "core/Logger.h"
#include "graph/Node.h"
#include "shaders/GlobalUniforms.h"

using Shaders::StubToken;
using Shaders::TokenKind;

std::unique_ptr<StubMetadata> StubAnalyzer::FromText(const char* text) {
    if (!text) text = "";
    StubAnalyzer analyzer;
    // The analyzer's own messages number lines as the tokenizer does (by
    // carriage returns); findings and the builder's spans need the line an
    // editor shows, counted here by line feeds.
    const char* counted = text;
    int editorLine = 1;
    for (const Shaders::StubLine& line : Shaders::SplitLines(text)) {
        for (; counted < line.text; ++counted)
            if (*counted == '\n') ++editorLine;
        analyzer.lineNumber = line.number;
        analyzer.editorLine = editorLine;
        if (line.tokens.front().kind == TokenKind::Colon) {
            analyzer.AnalyzeMetadataLine(line.tokens);
        } else {
            analyzer.result.code.append(line.text, static_cast<size_t>(line.textLength));
            analyzer.result.code += '\n';
            analyzer.result.codeLines.push_back(editorLine);
        }
    }
    if (!analyzer.hasName) {
        Diagnostic finding;
        finding.code = DiagnosticCodes::kStubMetadata;
        finding.message = "the stub has no \":name\" line: it cannot be used; begin its text with :name \"folder/name\"";
        Diagnostics::Get().Report(finding, LOG_TAG("StubAnalyzer::FromText"), "Shader stub has no name.");
        // The text, for the log's reader; the finding above stands for it.
        TakenLogLines taken;
        LOG_WARNING("StubAnalyzer::FromText", "source:\n%s", text);
        return nullptr;
    }
    return std::make_unique<StubMetadata>(std::move(analyzer.result));
}

void StubAnalyzer::AnalyzeMetadataLine(const Tokens& tokens) {
    if (tokens.size() < 2) {
        Fail(LOG_TAG("StubAnalyzer::AnalyzeMetadataLine"), "a metadata line with nothing after its ':'",
             "Line empty.");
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
            Fail(LOG_TAG("StubAnalyzer::AnalyzeMetadataLine"),
                 "unknown metadata line ':" + kind + "'; it is ignored (stubs know :name, :returns, :param, :input, "
                 ":output and :global)",
                 "unknown metadata type '" + kind + "'.");
            break;
        }
    }
}

void StubAnalyzer::AnalyzeName(const Tokens& tokens) {
    if (tokens.size() != 3 || tokens[2].kind != TokenKind::String) {
        Fail(LOG_TAG("StubAnalyzer::AnalyzeName"), "wrong syntax; write :name \"<name>\"",
             "Wrong syntax, use ':name \"<name>\"'");
        return;
    }
    result.name = std::string(tokens[2].Value());
    hasName = true;
}

void StubAnalyzer::AnalyzeReturns(const Tokens& tokens) {
    if (tokens.size() != 3) {
        Fail(LOG_TAG("StubAnalyzer::AnalyzeReturns"), "wrong syntax; write :returns void|float|vec2|vec3|vec4",
             "Wrong syntax, use ':returns [void|float|vec2|vec3|vec4]'");
        return;
    }
    result.returnType = TokenToType(tokens[2]);
}

void StubAnalyzer::AnalyzeParam(const Tokens& tokens) {
    if (tokens.size() < 4) {
        Fail(LOG_TAG("StubAnalyzer::AnalyzeParam"), "wrong syntax; write :param <type> <name>",
             "Wrong syntax, use ':param <type> <name>'");
        return;
    }
    StubParam param;
    param.type = TokenToType(tokens[2]);
    param.name = InternSlotName(tokens[3].Value());
    param.line = editorLine;
    result.params.push_back(std::move(param));
}

void StubAnalyzer::AnalyzeVariable(const Tokens& tokens, std::vector<StubVariable>& list) {
    if (tokens.size() < 4) {
        Fail(LOG_TAG("StubAnalyzer::AnalyzeVariable"), "wrong syntax; write :" + std::string(tokens[1].Text()) + " <type> <name>",
             "Wrong syntax");
        return;
    }
    StubVariable variable;
    variable.type = TokenToType(tokens[2]);
    variable.name = std::string(tokens[3].Value());
    list.push_back(std::move(variable));
}

void StubAnalyzer::AnalyzeGlobal(const Tokens& tokens) {
    if (tokens.size() < 4) {
        Fail(LOG_TAG("StubAnalyzer::AnalyzeGlobal"), "wrong syntax; write :global <type> <name>", "Wrong syntax");
        return;
    }
    const std::string name(tokens[3].Value());
    const int id = GlobalUniformTable::FindByName(tokens[3].Text());
    if (id < 0) {
        std::vector<std::string> known;
        for (const GlobalUniformInfo* row = GlobalUniformTable::Rows(); row->id >= 0; ++row) known.push_back(row->name);
        Diagnostic finding;
        finding.code = DiagnosticCodes::kUnknownGlobal;
        finding.stubLine = editorLine;
        finding.message = "no global uniform \"" + name + "\"" + DidYouMean(ClosestNames(name, known));
        Diagnostics::Get().Report(finding, LOG_TAG("StubAnalyzer::AnalyzeGlobal"),
                                  "line " + std::to_string(lineNumber) + ": Unrecognized global uniform '" + name +
                                      "'.");
        return;
    }
    const ValueType type = TokenToType(tokens[2]);
    if (type != GlobalUniformTable::TypeOf(id)) {
        Fail(LOG_TAG("StubAnalyzer::AnalyzeGlobal"),
             "global uniform \"" + name + "\" is not of that type (docs/reference/global-uniforms.md gives its type)",
             "wrong type for global uniform '" + name + "'.");
        return;
    }
    StubGlobal global;
    global.type = type;
    global.name = name;
    global.globalId = id;
    global.multisample = tokens[2].kind == TokenKind::Sampler2DMS;
    global.shadow = tokens[2].kind == TokenKind::Sampler2DShadow;
    result.globals.push_back(std::move(global));
}

void StubAnalyzer::Fail(const char* tag, const std::string& message, const std::string& logText) {
    Diagnostic finding;
    finding.code = DiagnosticCodes::kStubMetadata;
    finding.stubLine = editorLine;
    finding.message = message;
    Diagnostics::Get().Report(finding, tag, "line " + std::to_string(lineNumber) + ": " + logText);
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
        default: {
            const std::string value(token.Value());
            Fail(LOG_TAG("StubAnalyzer::TokenToType"),
                 "unknown type \"" + value + "\", taken as void (types: float, vec2, vec3, vec4, mat4, sampler2D, "
                 "sampler2DMS, sampler2DShadow, void)",
                 "Wrong type '" + value + "'");
            return kNone;
        }
    }
}

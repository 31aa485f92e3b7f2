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
        REPORT_ERROR("StubAnalyzer::FromText", DiagnosticCodes::kStubMetadata, "Shader stub has no name.");
        // The text, for the log only: the finding says what is wrong.
        const TakenLogLines taken;
        LOG_WARNING("StubAnalyzer::FromText", "source:\n%s", text);
        return nullptr;
    }
    return std::make_unique<StubMetadata>(std::move(analyzer.result));
}

Diagnostic StubAnalyzer::AtLine() const {
    Diagnostic finding = MakeFinding(DiagnosticCodes::kStubMetadata);
    finding.stubLine = editorLine;
    return finding;
}

void StubAnalyzer::AnalyzeMetadataLine(const Tokens& tokens) {
    if (tokens.size() < 2) {
        RaiseFinding(AtLine(), LOG_TAG("StubAnalyzer::AnalyzeMetadataLine"), "line %d: Line empty.", lineNumber);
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
            RaiseFinding(AtLine(), LOG_TAG("StubAnalyzer::AnalyzeMetadataLine"), "line %d: unknown metadata type '%s'.",
                         lineNumber, kind.c_str());
            break;
        }
    }
}

void StubAnalyzer::AnalyzeName(const Tokens& tokens) {
    if (tokens.size() != 3 || tokens[2].kind != TokenKind::String) {
        RaiseFinding(AtLine(), LOG_TAG("StubAnalyzer::AnalyzeName"), "line %d: Wrong syntax, use ':name \"<name>\"'",
                     lineNumber);
        return;
    }
    result.name = std::string(tokens[2].Value());
    hasName = true;
}

void StubAnalyzer::AnalyzeReturns(const Tokens& tokens) {
    if (tokens.size() != 3) {
        RaiseFinding(AtLine(), LOG_TAG("StubAnalyzer::AnalyzeReturns"),
                     "line %d: Wrong syntax, use ':returns [void|float|vec2|vec3|vec4]'", lineNumber);
        return;
    }
    result.returnType = TokenToType(tokens[2]);
}

void StubAnalyzer::AnalyzeParam(const Tokens& tokens) {
    if (tokens.size() < 4) {
        RaiseFinding(AtLine(), LOG_TAG("StubAnalyzer::AnalyzeParam"),
                     "line %d: Wrong syntax, use ':param <type> <name>'", lineNumber);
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
        RaiseFinding(AtLine(), LOG_TAG("StubAnalyzer::AnalyzeVariable"), "line %d: Wrong syntax", lineNumber);
        return;
    }
    StubVariable variable;
    variable.type = TokenToType(tokens[2]);
    variable.name = std::string(tokens[3].Value());
    list.push_back(std::move(variable));
}

void StubAnalyzer::AnalyzeGlobal(const Tokens& tokens) {
    if (tokens.size() < 4) {
        RaiseFinding(AtLine(), LOG_TAG("StubAnalyzer::AnalyzeGlobal"), "line %d: Wrong syntax", lineNumber);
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
        RaiseFinding(AtLine(), LOG_TAG("StubAnalyzer::AnalyzeGlobal"), "line %d: wrong type for global uniform '%s'.",
                     lineNumber, name.c_str());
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
            RaiseFinding(AtLine(), LOG_TAG("StubAnalyzer::TokenToType"), "line %d: Wrong type '%s'", lineNumber,
                         value.c_str());
            return kNone;
        }
    }
}

// The stub text format: a stub is the body of one GLSL function plus
// metadata lines that start with a colon (":name", ":returns", ":param",
// ":input", ":output", ":global"). StubAnalyzer::FromText reads a stub text
// into a StubMetadata record; every other line is the stub's code.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Diagnostic.h"
#include "core/ValueType.h"
#include "graph/SlotName.h"
#include "shaders/StubTokenizer.h"

// A ":param <type> <name>" line: an input slot of the stub's node, and a
// macro of that name in the generated code.
struct StubParam {
    ValueType type = kNone;
    SlotName name;  // shared with the node's slot for the parameter
    int line = 0;   // the line of the text that declares it (by line feeds)
};

// A ":global <type> <name>" line: an engine-wide uniform the stub reads.
struct StubGlobal {
    ValueType type = kNone;
    std::string name;
    int globalId = -1;
    bool multisample = false;  // declared as sampler2DMS
    bool shadow = false;       // declared as sampler2DShadow
};

// An ":input" or ":output" line: a stage variable the stub reads or writes.
struct StubVariable {
    ValueType type = kNone;
    std::string name;
};

struct StubMetadata {
    std::string name;
    ValueType returnType = kNone;  // void unless a valid ":returns" line says otherwise
    std::string code;    // the code lines, each followed by one line feed
    std::vector<int> codeLines;  // the line of the text each code line is (1-based, by line feeds)
    std::vector<StubParam> params;
    std::vector<StubGlobal> globals;
    std::vector<StubVariable> inputs;
    std::vector<StubVariable> outputs;
    // The names that metadata lines which could not be read would have
    // declared (":parm float speed": speed): what the document and the code
    // then miss of them follows from those lines' errors.
    std::vector<std::string> lostNames;

    // Whether `text` names one of lostNames.
    bool Lost(std::string_view text) const;
};

class StubAnalyzer {
public:
    // The metadata of a zero-terminated stub text, or null when the text has
    // no valid ":name" line. Bad metadata lines are reported and skipped.
    static std::unique_ptr<StubMetadata> FromText(const char* text);

private:
    using Tokens = std::vector<Shaders::StubToken>;

    void AnalyzeMetadataLine(const Tokens& tokens);
    void AnalyzeName(const Tokens& tokens);
    void AnalyzeReturns(const Tokens& tokens);
    void AnalyzeParam(const Tokens& tokens);
    void AnalyzeVariable(const Tokens& tokens, std::vector<StubVariable>& list);
    void AnalyzeGlobal(const Tokens& tokens);
    ValueType TokenToType(const Shaders::StubToken& token);
    // A stub-metadata finding about the line being read.
    Diagnostic AtLine() const;
    // Reports `finding` with `message` for the author and `logText` for the
    // player's log, once the text is read: by then the stub's name, which
    // findings carry, is known wherever its line stands.
    void Tell(Diagnostic finding, const char* tag, std::string message, std::string logText);
    // Notes the name a line that cannot be read would have declared.
    void Lose(const Tokens& tokens);

    struct Told {
        Diagnostic finding;
        const char* tag;
        std::string logText;
    };
    std::vector<Told> told;

    int lineNumber = 0;
    int editorLine = 0;  // the same line counted by line feeds, for findings
    bool hasName = false;
    StubMetadata result;
};

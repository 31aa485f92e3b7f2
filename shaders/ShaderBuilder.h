// Generates the GLSL of one program from a vertex and a fragment stub node
// and everything connected to their parameters.
//
// Each stub's code becomes one function ("_func_N", introduced by the macro
// SHADER); a stub that returns a value stores it in "_var_N", which main()
// fills in dependency order. Each parameter becomes a macro, valid inside its
// stub's function, naming what feeds it: another stub's result variable, a
// member "_uniform_N" of the block "Uniforms" fed by a value node, or a
// sampler "_sampler_N" fed by a texture node. Globals (":global" lines) are
// declared under their own names, once per program. The library stub "uber"
// is placed in front of both stages.
//
// Generated names are numbered in the order the builder meets what they
// stand for: stubs in the order main() calls them, node-fed uniforms and
// samplers in the order the traversal first reaches their nodes (the vertex
// stage's graph first, each stub's parameters in their declared order). The
// same graph thus always gives the same text, wherever its nodes live.
//
// A stub beyond the compiler's limits is refused with an error that names
// it (outcome Failed): Mesa's GLSL compiler recurses once per operator of an
// expression and crashes the process when it runs out of stack, and takes
// seconds per 10,000 terms. The limits below hold with a wide margin on the
// engine's thread (core/LargeStack.h); measured on llvmpipe
// (docs/reference/stubs.md, "Limits").
//
// Failures inside the build are raised and caught here: the source is still
// returned, with whatever was written until then, and says what went wrong
// (its outcome and messages). The builder logs only its progress; whoever
// asked for the source decides whether and when a failure is logged.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Logger.h"
#include "graph/Node.h"
#include "shaders/GlobalUniforms.h"

class StubNode;
struct StubMetadata;
struct StubParam;

// One member of the block "Uniforms".
struct UniformEntry {
    std::string name;  // a global's own name, or "_uniform_N"
    NodePtr node;      // the value node that feeds it; empty for a global
    int globalId = NotAGlobal;  // the global's id, or NotAGlobal
    ValueType type = kNone;
};

// One sampler uniform.
struct SamplerEntry {
    std::string name;  // a global's own name, or "_sampler_N"
    NodePtr node;      // the texture value node that feeds it; empty for a global
    int globalId = NotAGlobal;
    bool multisample = false;
    bool shadow = false;
};

// A warning or an error of a build, as the log would show it: the text
// begins with the tag of the function that found it.
struct BuildMessage {
    LogLevel level = kLogError;
    std::string text;
};

enum class ShaderBuildOutcome {
    Complete,         // both texts are whole
    IncompleteGraph,  // a stub parameter is fed by nothing
    Failed,           // anything else stopped the build (no metadata, no "uber", ...)
};

// Where one stub's code lies in a generated stage text, so that a
// compiler's message about a line of the program can be placed at the
// stub's own line.
struct StubSpan {
    const StubNode* stub = nullptr;  // compare only: the source does not keep it alive
    std::string name;
    int firstLine = 0;           // the program line of the stub's first code line (1-based)
    std::vector<int> codeLines;  // the stub text's line of each code line
};

struct ShaderSource {
    std::vector<UniformEntry> uniforms;  // block order: globals, then node-fed
    std::vector<SamplerEntry> samplers;  // declaration order
    std::string vertexSource;
    std::string fragmentSource;
    ShaderBuildOutcome outcome = ShaderBuildOutcome::Complete;
    std::vector<BuildMessage> messages;  // why the build did not complete
    std::vector<StubSpan> vertexSpans;
    std::vector<StubSpan> fragmentSpans;
    // With IncompleteGraph: the stub whose parameter is fed by nothing
    // (compare only) and that parameter.
    const StubNode* unfedStub = nullptr;
    std::string unfedParameter;
};

// Finds a library stub by name ("uber"). It may return null or raise
// std::out_of_range for a name it does not know; the build then fails.
using StubLookup = std::function<std::shared_ptr<StubNode>(const std::string& name)>;

class ShaderBuilder {
public:
    // The program source for the two stubs, or null (logged as an error)
    // when either is missing. A failed build still yields a source (with
    // incomplete texts, its outcome and messages) and logs no error.
    static std::shared_ptr<ShaderSource> FromStubs(const std::shared_ptr<StubNode>& vertexStub,
                                                   const std::shared_ptr<StubNode>& fragmentStub,
                                                   const StubLookup& findLibraryStub);

    // The longest code of one stub, comments included: about 32,000 terms of
    // the tightest expression ("a+a+..."), which compiles in some 8 s and
    // needs some 16 MiB of stack.
    static constexpr size_t kMaxStubCodeBytes = 64 * 1024;
    // The deepest nesting of (), [] and {} in one stub's code.
    static constexpr int kMaxStubNesting = 256;
    // The longest text of one stage, every stub's code with the builder's
    // declarations.
    static constexpr size_t kMaxStageBytes = 128 * 1024;

    // The GLSL name of a value type; the sampler flags pick the sampler kind.
    static const char* GetTypeString(ValueType type, bool multisample = false, bool shadow = false);

    struct ValueReference {
        std::string name;
        ValueType type = kNone;
    };
    struct StubReference {
        std::string varName;
        std::string funcName;
        ValueType returnType = kNone;
    };
    struct InOutVariable {
        ValueType type = kNone;
        std::string name;
        int location = -1;
    };

private:
    struct ShaderStage {
        bool isVertex = false;
        std::vector<NodePtr> nodes;  // dependencies before their users
        std::map<const Node*, StubReference> stubReferences;
        std::vector<std::string> defines;
        std::map<std::string, InOutVariable> inputs;  // byte-wise name order
        std::vector<InOutVariable> outputs;
        std::string text;
        std::vector<StubSpan> spans;
        int lines = 0;  // line feeds in `text` up to the last span
        size_t counted = 0;  // the bytes of `text` `lines` counts
    };

    ShaderBuilder(const std::shared_ptr<StubNode>& vertexStub, const std::shared_ptr<StubNode>& fragmentStub,
                  const StubLookup& findLibraryStub);

    std::shared_ptr<StubNode> FindLibraryStub(const std::string& name);
    // Adds a message to the source's; `tag` is LOG_TAG(function).
    void Record(LogLevel level, const char* tag, const std::string& text);
    // Ends a build that raised an error: marks it failed and says so.
    void BuildFailed();
    // Records a message (with the outcome it means) and stops the build.
    [[noreturn]] void Fail(ShaderBuildOutcome why, LogLevel level, const char* tag, const std::string& text);
    void TraverseDependencies(const NodePtr& root, ShaderStage& stage);
    void AddGlobalsToDependencies(const ShaderStage& stage);
    void AssignNames();
    void AddNodeUniforms();
    void CollectInputsAndOutputs(ShaderStage& stage);
    void GenerateSource(ShaderStage& stage);
    void GenerateSourceFunctions(ShaderStage& stage);
    // Fails the build for a stub whose code is beyond the limits above.
    void CheckStubLimits(const StubMetadata& metadata);
    // Fails the build for a stage text beyond kMaxStageBytes.
    void CheckStageLimit(const ShaderStage& stage);
    std::string ParameterValueName(const ShaderStage& stage, const StubParam& param, const NodePtr& fed);

    StubLookup findLibraryStub;
    ShaderStage vertexStage;
    ShaderStage fragmentStage;
    // Value nodes feeding parameters, in the order the traversal first
    // reached them (which numbers them), and where each sits in that list.
    struct ValueNodes {
        std::vector<std::pair<NodePtr, ValueReference>> ordered;
        std::unordered_map<const Node*, size_t> index;
        void Add(const NodePtr& node, const ValueReference& reference);
        const ValueReference* Find(const Node* node) const;
    };
    ValueNodes uniformNodes;
    ValueNodes samplerNodes;
    std::set<int> takenGlobals;
    std::vector<UniformEntry> uniforms;
    std::vector<SamplerEntry> samplers;
    ShaderBuildOutcome outcome = ShaderBuildOutcome::Complete;
    std::vector<BuildMessage> messages;
    const StubNode* unfedStub = nullptr;
    std::string unfedParameter;
};

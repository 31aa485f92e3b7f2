/*
 * Turns a vertex and a fragment stub, together with the library's "uber" stub, into two GLSL
 * texts. The constructor walks each stage's stub graph depth-first, so every node follows the
 * nodes that feed it. Value nodes found on the way become uniforms, and texture nodes become
 * samplers; after that come the globals the stubs declare. It then names the functions, variables,
 * uniforms and samplers, writes each stage's text and checks the size limits. A step that cannot
 * go on records a message, sets the outcome and throws ShaderBuildError, which only the
 * constructor catches. FromStubs then moves everything the builder gathered into a ShaderSource.
 */
#include "shaders/ShaderBuilder.h"

#include <stdexcept>
#include <string>

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/Logger.h"
#include "graph/Slot.h"
#include "graph/ValueTypes.h"
#include "shaders/GlobalUniforms.h"
#include "shaders/StubNode.h"

namespace {

// A build step that cannot go on; it has recorded why. Raised inside the
// builder only and caught by its constructor.
class ShaderBuildError : public std::runtime_error {
public:
    // The text is fixed; the reason for the failure is already in `messages`.
    ShaderBuildError() : std::runtime_error("shader build failed") {}
};

// Null for a node that is not a stub, including a null node.
StubNode* AsStub(const NodePtr& node) { return dynamic_cast<StubNode*>(node.get()); }

struct Nesting {
    int depth = 0;
    // Depth starts at 0 and the line at 1, so code without brackets yields {0, 1}.
    int line = 1;  // of the code, where that depth is first reached
};

// The deepest nesting of (), [] and {} in GLSL code, comments left out; a
// closing bracket too many counts as none.
Nesting DeepestNesting(const std::string& code) {
    Nesting deepest;
    int depth = 0, line = 1;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '\n') {
            ++line;
        } else if (c == '/' && i + 1 < code.size() && code[i + 1] == '/') {
            while (i + 1 < code.size() && code[i + 1] != '\n') ++i;
        } else if (c == '/' && i + 1 < code.size() && code[i + 1] == '*') {
            for (i += 2; i < code.size() && !(code[i] == '*' && i + 1 < code.size() && code[i + 1] == '/'); ++i)
                if (code[i] == '\n') ++line;
            ++i;
        } else if (c == '(' || c == '[' || c == '{') {
            if (++depth > deepest.depth) deepest = Nesting{depth, line};
        } else if ((c == ')' || c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

std::shared_ptr<ShaderSource> ShaderBuilder::FromStubs(const std::shared_ptr<StubNode>& vertexStub,
                                                       const std::shared_ptr<StubNode>& fragmentStub,
                                                       const StubLookup& findLibraryStub) {
    // A null stub yields no ShaderSource at all, only an internal error.
    if (!vertexStub) {
        REPORT_ERROR("ShaderBuilder::FromStubs", DiagnosticCodes::kInternal, "vertex stub is nullptr");
        return nullptr;
    }
    if (!fragmentStub) {
        REPORT_ERROR("ShaderBuilder::FromStubs", DiagnosticCodes::kInternal, "fragment stub is nullptr");
        return nullptr;
    }
    // The builder does all its work in its constructor. Once it returns, its results are only
    // moved out, which is why it is a local.
    ShaderBuilder builder(vertexStub, fragmentStub, findLibraryStub);
    auto source = std::make_shared<ShaderSource>();
    source->uniforms = std::move(builder.uniforms);
    source->samplers = std::move(builder.samplers);
    source->vertexSource = std::move(builder.vertexStage.text);
    source->fragmentSource = std::move(builder.fragmentStage.text);
    source->vertexSpans = std::move(builder.vertexStage.spans);
    source->fragmentSpans = std::move(builder.fragmentStage.spans);
    source->outcome = builder.outcome;
    source->messages = std::move(builder.messages);
    source->unfedStub = builder.unfedStub;
    source->unfedParameter = std::move(builder.unfedParameter);
    return source;
}

// Multisample takes precedence over shadow. Both only matter for samplers, which pass kTexture.
const char* ShaderBuilder::GetTypeString(ValueType type, bool multisample, bool shadow) {
    if (multisample) return "sampler2DMS";
    if (shadow) return "sampler2DShadow";
    if (const char* name = TraitsOf(type).glslType) return name;
    REPORT_ERROR("ShaderBuilder::GetTypeString", DiagnosticCodes::kInternal, "Unhandled type: %d",
                 static_cast<int>(type));
    // This placeholder ends up in the GLSL text, so the program fails to compile later.
    return "UNKNOWN_TYPE";
}

ShaderBuilder::ShaderBuilder(const std::shared_ptr<StubNode>& vertexStub,
                             const std::shared_ptr<StubNode>& fragmentStub, const StubLookup& lookup)
    : findLibraryStub(lookup) {
    vertexStage.isVertex = true;
    const StubMetadata* vertexMetadata = vertexStub->GetMetadata();
    const StubMetadata* fragmentMetadata = fragmentStub->GetMetadata();
    // This fails without throwing, because nothing has been traversed yet. When both stubs lack
    // metadata, the message names the vertex stub.
    if (!vertexMetadata || !fragmentMetadata) {
        outcome = ShaderBuildOutcome::Failed;
        Record(kLogError, LOG_TAG("ShaderBuilder::ShaderBuilder"),
               vertexMetadata ? "Fragment stub has no metadata." : "Vertex stub has no metadata.");
        return;
    }
    // Copies: evaluating the stubs below may replace their metadata.
    const std::string vertexName = vertexMetadata->name;
    const std::string fragmentName = fragmentMetadata->name;
    LOG_INFO("ShaderBuilder::ShaderBuilder", "Analyzing stubs, vs: '%s', fs: '%s' ...", vertexName.c_str(),
             fragmentName.c_str());
    try {
        // "uber" is traversed first in each stage, so its nodes precede the stage stub's nodes in
        // `stage.nodes` and get the lower function numbers. A missing "uber" fails on this first
        // lookup.
        TraverseDependencies(FindLibraryStub("uber"), vertexStage);
        TraverseDependencies(vertexStub, vertexStage);
        TraverseDependencies(FindLibraryStub("uber"), fragmentStage);
        TraverseDependencies(fragmentStub, fragmentStage);
        // This runs after both traversals, so it sees every stub of both stages. `takenGlobals` is
        // shared, so a global used in both stages gets one entry.
        AddGlobalsToDependencies(vertexStage);
        AddGlobalsToDependencies(fragmentStage);
        // Names must exist before AddNodeUniforms copies them into the entries. The uniform and
        // sampler lists hold the globals first and the node values after them.
        AssignNames();
        AddNodeUniforms();
        LOG_INFO("ShaderBuilder::ShaderBuilder", "Building vertex shader source for '%s'...", vertexName.c_str());
        // The vertex stage is written and checked first. If it fails, the fragment text stays
        // empty.
        GenerateSource(vertexStage);
        CheckStageLimit(vertexStage);
        LOG_INFO("ShaderBuilder::ShaderBuilder", "Building fragment shader source for '%s'...",
                 fragmentName.c_str());
        GenerateSource(fragmentStage);
        CheckStageLimit(fragmentStage);
    } catch (const ShaderBuildError&) {
        BuildFailed();
    } catch (const std::out_of_range&) {
        // A stub the library does not know (StubLibrary::Find, StubNode's
        // metadata); other exceptions are faults of the program, not of the
        // stubs, and go on up.
        BuildFailed();
    }
}

// A specific outcome set by Fail, such as IncompleteGraph, is kept. Only a Complete outcome
// becomes Failed, which happens for an out_of_range thrown outside Fail. The generic message
// follows the specific one.
void ShaderBuilder::BuildFailed() {
    // Nothing leaves the builder; what was written so far stays.
    if (outcome == ShaderBuildOutcome::Complete) outcome = ShaderBuildOutcome::Failed;
    Record(kLogError, LOG_TAG("ShaderBuilder::ShaderBuilder"), "Shader source creation failed");
}

void ShaderBuilder::Record(LogLevel level, const char* tag, const std::string& text) {
    // The tag is prefixed to the text, as the logger's tagged lines are.
    messages.push_back(BuildMessage{level, tag + text});
}

// Never returns. Callers such as ParameterValueName rely on this and have nothing after the call.
void ShaderBuilder::Fail(ShaderBuildOutcome why, LogLevel level, const char* tag, const std::string& text) {
    outcome = why;
    Record(level, tag, text);
    throw ShaderBuildError();
}

void ShaderBuilder::ValueNodes::Add(const NodePtr& node, const ValueReference& reference) {
    // The first reference for a node is kept and later Adds of it are ignored. `ordered` keeps
    // first-seen order, and `index` maps each node to its position there.
    if (index.emplace(node.get(), ordered.size()).second) ordered.emplace_back(node, reference);
}

const ShaderBuilder::ValueReference* ShaderBuilder::ValueNodes::Find(const Node* node) const {
    auto found = index.find(node);
    // Points into `ordered`, so it is valid only until another node is added.
    return found == index.end() ? nullptr : &ordered[found->second].second;
}

std::shared_ptr<StubNode> ShaderBuilder::FindLibraryStub(const std::string& name) {
    std::shared_ptr<StubNode> stub;
    if (findLibraryStub) {
        try {
            stub = findLibraryStub(name);
        } catch (const std::out_of_range&) {
            // Not in the library: reported below.
        }
    }
    // A null lookup, a null result and an out_of_range from the lookup all fail the build the same
    // way.
    if (!stub)
        Fail(ShaderBuildOutcome::Failed, kLogError, LOG_TAG("ShaderBuilder::FindLibraryStub"),
             "Shader stub '" + name + "' is not in the stub library.");
    return stub;
}

void ShaderBuilder::TraverseDependencies(const NodePtr& root, ShaderStage& stage) {
    // Depth-first with an explicit stack, post-order: a node is appended
    // after everything that feeds its parameters.
    struct Frame {
        NodePtr node;
        std::vector<std::pair<const StubParam*, Slot*>> params;
        size_t next = 0;
    };
    // Local to one call. A node entered once is not entered again within that call, which also
    // stops the walk on a cycle.
    std::set<const Node*> visited;
    std::vector<Frame> stack;

    auto enter = [&](const NodePtr& node) {
        visited.insert(node.get());
        Frame frame{node, {}, 0};
        if (StubNode* stub = AsStub(node)) {
            // Evaluated first so that its metadata and parameter slots are current before they are
            // read.
            stub->Evaluate();
            const StubMetadata* metadata = stub->GetMetadata();
            if (!metadata)
                Fail(ShaderBuildOutcome::Failed, kLogError, LOG_TAG("ShaderBuilder::TraverseDependencies"),
                     "Can't build shader source.");
            // The names stay empty until AssignNames fills them; only the return type is known at
            // this point.
            stage.stubReferences[stub] = StubReference{std::string(), std::string(), metadata->returnType};
            for (const auto& [param, slot] : stub->GetParameterSlots()) frame.params.emplace_back(param, slot.get());
        } else {
            // A non-stub node is a leaf with no parameters. It is appended on the next pass of the
            // loop, and its value type decides whether it becomes a sampler or a uniform.
            const ValueReference reference{std::string(), node->GetValueType()};
            (reference.type == kTexture ? samplerNodes : uniformNodes).Add(node, reference);
        }
        stack.push_back(std::move(frame));
    };

    enter(root);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        // All parameters are done, so the node is appended after its feeders. Example: "uber" with
        // parameter a fed by value node x, and b fed by stub s, which is fed by value node y,
        // gives x, y, s, uber.
        if (frame.next == frame.params.size()) {
            stage.nodes.push_back(std::move(frame.node));
            stack.pop_back();
            continue;
        }
        const auto [param, slot] = frame.params[frame.next++];
        NodePtr fed = slot ? slot->GetNode() : nullptr;
        // Only stubs have parameters, so the node on top is the stub whose parameter is empty. Its
        // name is kept for the pass's report.
        if (!fed) {
            unfedStub = AsStub(frame.node);
            unfedParameter = *param->name;
        }
        if (!fed)
            Fail(ShaderBuildOutcome::IncompleteGraph, kLogWarning, LOG_TAG("ShaderBuilder::TraverseDependencies"),
                 "Incomplete shader graph.");
        // NAME_CONNECTED is defined only when the texture node currently holds a texture, not
        // merely when the slot is connected.
        if (param->type == kTexture && fed->GetValueType() == kTexture) {
            const auto* texture = static_cast<Texture* const*>(fed->GetValue());
            if (texture && *texture) stage.defines.push_back(*param->name + "_CONNECTED");
        }
        if (!visited.count(fed.get())) enter(fed);  // invalidates `frame`
    }
}

// The first stub to declare a global decides its entry's name and type. Entries are appended
// before the node values because AddNodeUniforms runs later.
void ShaderBuilder::AddGlobalsToDependencies(const ShaderStage& stage) {
    for (const NodePtr& node : stage.nodes) {
        const StubNode* stub = AsStub(node);
        if (!stub) continue;
        const StubMetadata* metadata = stub->GetMetadata();
        if (!metadata)
            Fail(ShaderBuildOutcome::Failed, kLogError, LOG_TAG("ShaderBuilder::AddGlobalsToDependencies"),
                 "Can't build shader source.");
        for (const StubGlobal& global : metadata->globals) {
            if (!takenGlobals.insert(global.globalId).second) continue;
            if (global.type == kTexture) {
                samplers.push_back(SamplerEntry{global.name, nullptr, global.globalId, global.multisample, global.shadow});
            } else {
                uniforms.push_back(UniformEntry{global.name, nullptr, global.globalId, global.type});
            }
        }
    }
}

void ShaderBuilder::AssignNames() {
    for (ShaderStage* stage : {&vertexStage, &fragmentStage}) {
        // Function numbers restart at 1 in each stage and follow `stage.nodes`. So _func_1 names
        // different stubs in the vertex and the fragment text.
        int number = 1;
        for (const NodePtr& node : stage->nodes) {
            if (!AsStub(node)) continue;
            StubReference& reference = stage->stubReferences[node.get()];
            reference.funcName = "_func_" + std::to_string(number);
            reference.varName = "_var_" + std::to_string(number);
            ++number;
        }
    }
    // Uniform and sampler numbers are shared by both stages, because the value nodes of both
    // traversals are in one list.
    int number = 1;
    for (auto& [node, reference] : uniformNodes.ordered) reference.name = "_uniform_" + std::to_string(number++);
    number = 1;
    for (auto& [node, reference] : samplerNodes.ordered) reference.name = "_sampler_" + std::to_string(number++);
}

void ShaderBuilder::AddNodeUniforms() {
    for (const auto& [node, reference] : uniformNodes.ordered)
        uniforms.push_back(UniformEntry{reference.name, node, NotAGlobal, reference.type});
    for (const auto& [node, reference] : samplerNodes.ordered)
        samplers.push_back(SamplerEntry{reference.name, node, NotAGlobal, false, false});
}

void ShaderBuilder::CollectInputsAndOutputs(ShaderStage& stage) {
    static const char* const kGBufferTargets[] = {"GBufferTargetA", "GBufferTargetB", "GBufferTargetC",
                                                  "GBufferTargetD"};
    for (const NodePtr& node : stage.nodes) {
        const StubNode* stub = AsStub(node);
        if (!stub) continue;
        const StubMetadata* metadata = stub->GetMetadata();
        if (!metadata)
            Fail(ShaderBuildOutcome::Failed, kLogError, LOG_TAG("ShaderBuilder::CollectInputsAndOutputs"),
                 "Can't build shader source.");
        // Inputs are keyed by name, so a name several stubs declare is emitted once, with the
        // first type found.
        for (const StubVariable& input : metadata->inputs)
            stage.inputs.emplace(input.name, InOutVariable{input.type, input.name, -1});
        for (const StubVariable& output : metadata->outputs) {
            int location = -1;
            // The four GBuffer targets get locations 0 to 3. Any other output gets -1 and no
            // layout qualifier. Outputs are not merged, so a repeated name is declared again.
            for (int i = 0; i < 4; ++i)
                if (output.name == kGBufferTargets[i]) location = i;
            stage.outputs.push_back(InOutVariable{output.type, output.name, location});
        }
    }
}

// The order is version, stage define, ins, outs, uniform block, samplers, result variables,
// parameter defines, stub functions and then main. Every declaration therefore precedes the
// functions that use it.
void ShaderBuilder::GenerateSource(ShaderStage& stage) {
    CollectInputsAndOutputs(stage);
    std::string& text = stage.text;
    text += "#version 430 core\n";
    text += stage.isVertex ? "#define VERTEX_SHADER\n" : "#define FRAGMENT_SHADER\n";
    for (const auto& [name, input] : stage.inputs)
        text += std::string("in ") + GetTypeString(input.type) + " " + input.name + ";\n";
    for (const InOutVariable& output : stage.outputs) {
        if (output.location >= 0) text += "layout (location = " + std::to_string(output.location) + ") ";
        text += std::string("out ") + GetTypeString(output.type) + " " + output.name + ";\n";
    }
    // GLSL has no empty blocks: a program without uniforms has no block.
    if (!uniforms.empty()) {
        text += "layout(shared) uniform Uniforms {\n";
        for (const UniformEntry& uniform : uniforms)
            text += std::string("  ") + GetTypeString(uniform.type) + " " + uniform.name + ";\n";
        text += "};\n";
    }
    for (const SamplerEntry& sampler : samplers)
        text += std::string("uniform ") + GetTypeString(kTexture, sampler.multisample, sampler.shadow) + " " +
                sampler.name + ";\n";
    for (const NodePtr& node : stage.nodes) {
        if (!AsStub(node)) continue;
        const StubReference& reference = stage.stubReferences.at(node.get());
        // A stub returning kNone gets no result variable. main only calls its function.
        if (reference.returnType != kNone)
            text += std::string(GetTypeString(reference.returnType)) + " " + reference.varName + ";\n";
    }
    for (const std::string& define : stage.defines) text += "#define " + define + "\n";
    GenerateSourceFunctions(stage);
    text += "\nvoid main() {\n";
    // Calls follow the post-order of `stage.nodes`, so each result variable is assigned before any
    // stub that reads it is called.
    for (const NodePtr& node : stage.nodes) {
        if (!AsStub(node)) continue;
        const StubReference& reference = stage.stubReferences.at(node.get());
        text += "  ";
        if (reference.returnType != kNone) text += reference.varName + " = ";
        text += reference.funcName + "();\n";
    }
    text += "}\n";
}

// A texture parameter stands for its sampler, a stub-fed parameter for that stub's result
// variable, and any other parameter for its uniform. Example: a float node named _uniform_2
// feeding "color" yields "#define color _uniform_2".
std::string ShaderBuilder::ParameterValueName(const ShaderStage& stage, const StubParam& param,
                                              const NodePtr& fed) {
    if (param.type == kTexture) {
        if (const ValueReference* found = samplerNodes.Find(fed.get())) return found->name;
    } else if (AsStub(fed)) {
        auto found = stage.stubReferences.find(fed.get());
        if (found != stage.stubReferences.end()) return found->second.varName;
    } else {
        if (const ValueReference* found = uniformNodes.Find(fed.get())) return found->name;
    }
    // Only a node that changed its kind since the traversal gets here.
    Fail(ShaderBuildOutcome::Failed, kLogError, LOG_TAG("ShaderBuilder::GenerateSourceFunctions"),
         "Parameter '" + *param.name + "' has no value to stand for.");
}

void ShaderBuilder::GenerateSourceFunctions(ShaderStage& stage) {
    std::string& text = stage.text;
    for (const NodePtr& node : stage.nodes) {
        const StubNode* stub = AsStub(node);
        if (!stub) continue;
        const StubMetadata* metadata = stub->GetMetadata();
        if (!metadata)
            Fail(ShaderBuildOutcome::Failed, kLogError, LOG_TAG("ShaderBuilder::GenerateSourceFunctions"),
                 "Can't build shader source.");
        CheckStubLimits(*metadata);
        const StubReference& reference = stage.stubReferences.at(stub);
        text += "\n";
        // An unfed parameter was already caught during the traversal. This check covers slots that
        // changed since then.
        for (const StubParam& param : metadata->params) {
            const Slot* slot = stub->GetParameterSlot(param);
            NodePtr fed = slot ? slot->GetNode() : nullptr;
            if (!fed)
                Fail(ShaderBuildOutcome::IncompleteGraph, kLogError, LOG_TAG("ShaderBuilder::GenerateSourceFunctions"),
                     "Parameter not connected");
            text += "#define " + *param.name + " " + ParameterValueName(stage, param, fed) + "\n";
        }
        // The stub's code starts with SHADER, which this define expands into its function
        // signature. The #undefs below keep its parameter names from leaking into the next stub.
        text += std::string("#define SHADER ") + GetTypeString(reference.returnType) + " " + reference.funcName +
                "()\n";
        for (; stage.counted < text.size(); ++stage.counted)
            if (text[stage.counted] == '\n') ++stage.lines;
        stage.spans.push_back(StubSpan{stub, metadata->name, stage.lines + 1, metadata->codeLines});
        text += metadata->code;
        text += "#undef SHADER\n";
        for (const StubParam& param : metadata->params) text += "#undef " + *param.name + "\n";
    }
}

// These limits are checked per stub, before its code is appended.
void ShaderBuilder::CheckStubLimits(const StubMetadata& metadata) {
    if (metadata.code.size() > kMaxStubCodeBytes)
        Fail(ShaderBuildOutcome::Failed, kLogError, LOG_TAG("ShaderBuilder::CheckStubLimits"),
             "Stub '" + metadata.name + "' has " + std::to_string(metadata.code.size()) +
                 " bytes of code; at most " + std::to_string(kMaxStubCodeBytes) +
                 " are built (longer code can crash the OpenGL driver's compiler).");
    const Nesting nesting = DeepestNesting(metadata.code);
    if (nesting.depth > kMaxStubNesting)
        Fail(ShaderBuildOutcome::Failed, kLogError, LOG_TAG("ShaderBuilder::CheckStubLimits"),
             "Stub '" + metadata.name + "' nests brackets " + std::to_string(nesting.depth) +
                 " deep (line " + std::to_string(nesting.line) + " of its code); at most " +
                 std::to_string(kMaxStubNesting) + " levels are built.");
}

// This checks the whole stage after it is written. The message names the stub with the most code,
// or an empty name and 0 bytes when no stub has metadata.
void ShaderBuilder::CheckStageLimit(const ShaderStage& stage) {
    if (stage.text.size() <= kMaxStageBytes) return;
    // Named by its largest stub, the one to shorten first.
    const StubMetadata* largest = nullptr;
    for (const NodePtr& node : stage.nodes) {
        const StubNode* stub = AsStub(node);
        const StubMetadata* metadata = stub ? stub->GetMetadata() : nullptr;
        if (metadata && (!largest || metadata->code.size() > largest->code.size())) largest = metadata;
    }
    Fail(ShaderBuildOutcome::Failed, kLogError, LOG_TAG("ShaderBuilder::CheckStageLimit"),
         std::string("The ") + (stage.isVertex ? "vertex" : "fragment") + " stage is " +
             std::to_string(stage.text.size()) + " bytes long; at most " + std::to_string(kMaxStageBytes) +
             " are built (its largest stub: '" + (largest ? largest->name : std::string()) + "', " +
             std::to_string(largest ? largest->code.size() : 0) + " bytes).");
}

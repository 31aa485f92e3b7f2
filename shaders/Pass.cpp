#include "shaders/Pass.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/Logger.h"
#include "graph/NodeRegistry.h"
#include "render/OpenGLAPI.h"
#include "render/Texture.h"
#include "shaders/CompilerMessages.h"
#include "shaders/GlobalUniforms.h"
#include "shaders/StubLibrary.h"
#include "shaders/StubNode.h"

namespace {

const SlotName kVertexShaderName = InternSlotName("Vertex shader");
const SlotName kFragmentShaderName = InternSlotName("Fragment shader");
const SlotName kUberShaderName = InternSlotName("Uber Shader");
const SlotName kFaceModeName = InternSlotName("Face mode");
const SlotName kBlendingName = InternSlotName("Blending");

// Bands of "Face mode" and "Blending": a value exactly on a threshold takes
// the lower band.
constexpr float kUpperThreshold = 0.666f;
constexpr float kLowerThreshold = 0.333f;

// An unnamed, listed-only value slot of `type` that makes the pass a
// dependent of a node feeding one of its uniforms or samplers.
std::unique_ptr<Slot> MakeGeneratedSlot(Node* owner, ValueType type) {
    return VisitValueType(type, [owner](auto code) -> std::unique_ptr<Slot> {
        // Strings never feed a program, and kNone is no value.
        if constexpr (code() == kString || code() == kNone) {
            return nullptr;
        } else {
            return std::make_unique<ValueSlot<code()>>(owner, nullptr, SlotOptions{});
        }
    });
}

std::shared_ptr<StubNode> FindInLibrary(const std::string& name) {
    if (TheStubLibrary == nullptr) throw std::out_of_range(name);
    return TheStubLibrary->Find(name);
}

PassState StateAfter(ShaderBuildOutcome outcome) {
    switch (outcome) {
        case ShaderBuildOutcome::Complete:
            return PassState::Generated;
        case ShaderBuildOutcome::IncompleteGraph:
            return PassState::IncompleteGraph;
        case ShaderBuildOutcome::Failed:
            break;
    }
    return PassState::BuildFailed;
}

// Without a stub library every pass fails for that one cause.
const char* MissingLibraryCause() {
    return TheStubLibrary != nullptr ? TheStubLibrary->MissingLibraryCause() : nullptr;
}

}  // namespace

const char* PassStateName(PassState state) {
    switch (state) {
        case PassState::WaitingForStubs:
            return "waiting for stubs";
        case PassState::IncompleteGraph:
            return "incomplete graph";
        case PassState::BuildFailed:
            return "build failed";
        case PassState::Generated:
            return "generated";
        case PassState::Ready:
            return "ready";
    }
    return "?";
}

Pass::Pass()
    : vertexShader(this, kVertexShaderName, {.input = true, .named = true, .listed = true}),
      fragmentShader(this, kFragmentShaderName, {.input = true, .named = true, .listed = true}),
      uberShader(this, kUberShaderName, {.listed = true}),
      faceMode(this, kFaceModeName, {.input = true, .named = true}, 0.f, 1.f),
      blending(this, kBlendingName, {.input = true, .named = true}, 0.f, 1.f) {
    WaitForStubs();
    // Without a library (no engine running) the builder reports the missing
    // "uber" when it is asked to build.
    if (TheStubLibrary == nullptr) return;
    try {
        uberShader.Connect(TheStubLibrary->Find("uber"));
    } catch (const std::out_of_range&) {
        TheStubLibrary->ReportMissingStub(
            "uber", Severity::kError, LOG_TAG("Pass::Pass"),
            "Shader stub 'uber' is not in the stub library: passes cannot build programs.");
    }
}

Pass::~Pass() {
    DropProgram();
    generatedSlots.clear();
    source.reset();
}

void Pass::DropProgram() {
    uniformBindings.clear();
    samplerBindings.clear();
    program.reset();
}

const std::vector<ShaderProgram::Attribute>& Pass::GetProgramAttributes() const {
    static const std::vector<ShaderProgram::Attribute> none;
    return program ? program->attributes : none;
}

void Pass::HandleMessage(const Message& message) {
    // A pass evaluates without its stubs too: the evaluation of a pass that
    // is to draw is where it says why it cannot.
    complete = true;
    if (message.kind != SlotConnectionChanged && message.kind != ValueChanged) return;
    const bool stubSlot =
        message.slot == &vertexShader || message.slot == &fragmentShader || message.slot == &uberShader;
    if (stubSlot && !holdBuilds) BuildShaderSource();
    Post(OutputChanged, message.slot, nullptr);
}

void Pass::SetName(const std::string& newName) {
    Node::SetName(newName);
    if (state == PassState::WaitingForStubs) WaitForStubs();
}

void Pass::WaitForStubs() {
    state = PassState::WaitingForStubs;
    const bool vertex = std::dynamic_pointer_cast<StubNode>(vertexShader.GetNode()) != nullptr;
    const bool fragment = std::dynamic_pointer_cast<StubNode>(fragmentShader.GetNode()) != nullptr;
    const char* missing = vertex ? "fragment stub" : fragment ? "vertex stub" : "vertex stub and no fragment stub";
    const std::string text = "Pass \"" + GetName() + "\" has no " + missing + " connected; it draws nothing.";
    buildMessages.assign(1, BuildMessage{kLogError, LOG_TAG("Pass::WaitForStubs") + text});
}

void Pass::SetStubs(const NodePtr& vertexStub, const NodePtr& fragmentStub) {
    holdBuilds = true;
    vertexShader.Connect(vertexStub);
    fragmentShader.Connect(fragmentStub);
    holdBuilds = false;
    BuildShaderSource();
}

void Pass::BuildShaderSource() {
    clean = false;
    generatedSlots.clear();
    ClearSlotRegistrations();
    RegisterSlot(&vertexShader, {.input = true, .named = true, .listed = true});
    RegisterSlot(&fragmentShader, {.input = true, .named = true, .listed = true});
    RegisterSlot(&faceMode, {.input = true, .named = true, .listed = true});
    RegisterSlot(&blending, {.input = true, .named = true, .listed = true});
    // The bindings point into the old source: the program goes with it, and
    // the next evaluation compiles the new one. (Dropping only the source
    // would leave a pass whose stub was taken away drawing with bindings
    // into a freed source.)
    DropProgram();
    source.reset();
    buildMessages.clear();
    buildReported = false;

    // Waiting for a stub is no failure: a document connects them one by one.
    const auto vertex = std::dynamic_pointer_cast<StubNode>(vertexShader.GetNode());
    const auto fragment = std::dynamic_pointer_cast<StubNode>(fragmentShader.GetNode());
    if (!vertex || !fragment) {
        WaitForStubs();
        return;
    }
    source = ShaderBuilder::FromStubs(vertex, fragment, FindInLibrary);
    state = StateAfter(source->outcome);
    buildMessages = source->messages;
    LOG_INFO("Pass::BuildShaderSource", "Building render pipeline...");

    for (const SamplerEntry& entry : source->samplers) {
        if (!entry.node) continue;
        std::unique_ptr<Slot> slot = MakeGeneratedSlot(this, kTexture);
        slot->Connect(entry.node);
        generatedSlots.push_back(std::move(slot));
    }
    for (const UniformEntry& entry : source->uniforms) {
        if (!entry.node) continue;
        std::unique_ptr<Slot> slot = MakeGeneratedSlot(this, entry.node->GetValueType());
        if (!slot) continue;
        slot->Connect(entry.node);
        generatedSlots.push_back(std::move(slot));
    }
}

bool Pass::ReportBuild() {
    if (buildReported) return false;
    buildReported = true;
    {
        // The log keeps the build's lines; an author gets one finding for them.
        TakenLogLines taken;
        for (const BuildMessage& message : buildMessages)
            Logger::Get().Print(message.level, "", "%s", message.text.c_str());
    }
    if (buildMessages.empty()) return false;
    Diagnostic finding;
    finding.subject = this;
    finding.code = DiagnosticCodes::kPassBuild;
    const std::string name = GetName().empty() ? std::string("the pass") : "pass \"" + GetName() + "\"";
    if (state == PassState::IncompleteGraph && source && source->unfedStub) {
        // A parameter with a slot is always fed (by the slot's default at
        // least): one without a slot is of a type no node gives a value.
        finding.subject = source->unfedStub;
        finding.slot = source->unfedParameter;
        finding.message = "parameter \"" + source->unfedParameter + "\" is of a type no node can feed, so " + name +
                          " cannot be built and draws nothing";
        // Its type was misspelt, which the stub's own error says.
        const StubMetadata* metadata = source->unfedStub->GetMetadata();
        if (metadata && metadata->Lost(source->unfedParameter)) {
            finding.severity = Severity::kNote;
            finding.cause = DiagnosticCodes::kStubMetadata;
            Diagnostics::Get().Deliver(finding);
            return true;
        }
    } else {
        // The build's error says why; its warnings only lead up to it.
        const BuildMessage* chosen = &buildMessages.front();
        for (const BuildMessage& message : buildMessages)
            if (message.level == kLogError) chosen = &message;
        finding.message = LogTextWithoutTag(chosen->text);
    }
    finding.cause = MissingLibraryCause();
    Diagnostics::Get().Deliver(finding);
    return true;
}

void Pass::Operate() {
    DropProgram();
    // Evaluated without a whole source: this is where the build's messages
    // reach the log, once.
    if (!source || source->outcome != ShaderBuildOutcome::Complete) {
        ReportBuild();
        return;
    }
    LOG_INFO("Pass::Operate", "Building shader program...");
    buildMessages.clear();
    std::vector<ProgramMessage> compilerMessages;
    {
        // The compiler's messages reach the log as they come; the pass keeps
        // them, and tells an author of them at the stubs' own lines.
        TakenLogLines taken;
        // What the OpenGL layer finds about the program is this pass's.
        const DiagnosticContext mine([this](Diagnostic& finding) {
            if (!finding.subject) finding.subject = this;
        });
        if (TheOpenGLAPI != nullptr)
            program =
                TheOpenGLAPI->CreateShaderFromSource(source->vertexSource, source->fragmentSource, &compilerMessages);
        for (const ProgramMessage& message : compilerMessages)
            buildMessages.push_back(BuildMessage{message.error ? kLogError : kLogWarning, message.tag + message.text});
        if (!program) {
            const std::string text = LOG_TAG("Pass::Operate") + std::string("Missing shader compilation result.");
            Logger::Get().Print(kLogError, "", "%s", text.c_str());
            buildMessages.push_back(BuildMessage{kLogError, text});
        }
    }
    buildReported = true;
    if (!program) {
        state = PassState::BuildFailed;
        for (Diagnostic& finding : MapCompilerMessages(compilerMessages, *source, this)) {
            // A note keeps the error it follows from.
            if (finding.cause == nullptr) finding.cause = MissingLibraryCause();
            Diagnostics::Get().Deliver(finding);
        }
        return;
    }
    state = PassState::Ready;

    std::unordered_map<std::string, const UniformEntry*> uniformsByName;
    for (const UniformEntry& entry : source->uniforms) uniformsByName[entry.name] = &entry;
    std::unordered_map<std::string, const SamplerEntry*> samplersByName;
    for (const SamplerEntry& entry : source->samplers) samplersByName[entry.name] = &entry;

    // A reported name without an entry cannot come from the builder; it is skipped.
    for (const ShaderProgram::Uniform& member : program->uniforms) {
        auto found = uniformsByName.find(member.name);
        if (found != uniformsByName.end()) uniformBindings.emplace_back(&member, found->second);
    }
    for (const ShaderProgram::Sampler& sampler : program->samplers) {
        auto found = samplersByName.find(sampler.name);
        if (found != samplersByName.end()) samplerBindings.emplace_back(&sampler, found->second);
    }
    uniformData.assign(static_cast<size_t>(program->blockSize), 0);
}

void Pass::Bind(const GlobalValues& values) {
    Evaluate();
    if (!program || TheOpenGLAPI == nullptr) return;

    const float face = faceMode.Get();
    renderState.cullMode = face > kUpperThreshold   ? CullMode::Back
                           : face > kLowerThreshold ? CullMode::None
                                                    : CullMode::Front;
    const float blend = blending.Get();
    renderState.blendMode = blend > kUpperThreshold   ? BlendMode::None
                            : blend > kLowerThreshold ? BlendMode::Additive
                                                      : BlendMode::Alpha;
    TheOpenGLAPI->SetRenderState(renderState);

    for (const auto& [member, entry] : uniformBindings) {
        const void* value = nullptr;
        if (entry->globalId == NotAGlobal) {
            if (!entry->node) continue;
            entry->node->Evaluate();
            value = entry->node->GetValue();
        } else {
            value = GlobalUniformTable::ValueOf(values, entry->globalId);
        }
        const size_t bytes = static_cast<size_t>(TraitsOf(entry->type).blockBytes);
        const size_t offset = static_cast<size_t>(member->offset);
        if (value == nullptr || bytes == 0 || member->offset < 0 || offset + bytes > uniformData.size()) continue;
        std::memcpy(uniformData.data() + offset, value, bytes);
    }
    TheOpenGLAPI->UseProgram(*program, uniformData.data());

    for (size_t unit = 0; unit < samplerBindings.size(); ++unit) {
        const auto& [sampler, entry] = samplerBindings[unit];
        const Texture* texture = nullptr;
        if (entry->globalId == NotAGlobal) {
            if (entry->node) {
                entry->node->Evaluate();
                if (const void* value = entry->node->GetValue()) texture = *static_cast<Texture* const*>(value);
            }
        } else {
            texture = GlobalUniformTable::TextureOf(values, entry->globalId);
        }
        TheOpenGLAPI->BindTexture(*sampler, texture ? texture->glName : 0, static_cast<int>(unit),
                                  texture != nullptr && texture->multisampled);
    }
}

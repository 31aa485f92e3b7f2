// "Pass": one GLSL program and the fixed-function state it draws with.
//
// A pass takes a vertex and a fragment stub node, has the ShaderBuilder
// generate the two GLSL texts (whenever a stub slot or a connected stub
// changes), compiles and links them on its next evaluation, and matches the
// program's reflected "Uniforms" members and samplers to the builder's
// entries. Pass::Bind then sets depth test, culling and blending, fills and
// uploads the uniform block (globals from the frame's GlobalValues, the rest
// from the value nodes feeding the stubs' parameters) and binds the textures.
// Value changes never rebuild: they are read at every bind.
//
// A pass has a state, which tools and tests query instead of reading the
// log (see PassState). A pass waiting for a stub, whose stub graph is
// incomplete or whose build failed has no program; drawers check HasProgram
// after Bind and skip it. While a document loads, a pass is rebuilt at every
// connection to its stubs and passes through these states without a word
// in the log: the messages of a build are logged when the pass is evaluated
// (it is about to draw) and cannot draw, once per build, or when a tool asks
// for them (ReportBuild). Compiler and linker messages are logged as the
// program is built, and kept with the build's messages too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graph/ValueNode.h"
#include "render/RenderState.h"
#include "render/ShaderProgram.h"
#include "shaders/ShaderBuilder.h"

class StubNode;
struct GlobalValues;

enum class PassState {
    WaitingForStubs,  // the vertex or the fragment stub slot is empty
    IncompleteGraph,  // a parameter of a stub it uses is fed by nothing
    BuildFailed,      // the builder, the compiler or the linker failed
    Generated,        // the texts are generated; the next evaluation compiles them
    Ready,            // compiled and linked: the pass draws
};

// "waiting for stubs", "incomplete graph", ... for messages.
const char* PassStateName(PassState state);

class Pass : public Node {
public:
    // "Uber Shader" takes the library's "uber" stub (when the library has one).
    Pass();
    ~Pass() override;

    void Operate() override;
    void HandleMessage(const Message& message) override;
    // A pass waiting for stubs says which it lacks under its current name.
    void SetName(const std::string& newName) override;

    // Connects both stub slots, then builds once. (Connecting them one by one
    // builds after each, the first time waiting for the other stub.) Either
    // may be null: the pass then waits for it.
    void SetStubs(const NodePtr& vertexStub, const NodePtr& fragmentStub);
    // Regenerates the GLSL texts from the current stubs; the next evaluation
    // compiles them. Starts a new build: its messages are new, and not yet
    // logged.
    void BuildShaderSource();
    // Evaluates the pass (compiling after a rebuild) and, when it has a
    // program, applies its state, uploads its uniform block and binds its
    // textures. `values` are the frame's globals, read only.
    void Bind(const GlobalValues& values);
    bool HasProgram() const { return program != nullptr; }

    PassState GetState() const { return state; }
    // The warnings and errors of the last build: the missing stub, the
    // builder's, or the compiler's and the linker's (a Ready pass may have
    // the compiler's warnings).
    const std::vector<BuildMessage>& GetBuildMessages() const { return buildMessages; }
    // Logs the build's messages unless they were logged already (by an
    // earlier call, by the evaluation that found the pass unable to draw, or
    // as the compiler reported them); true when it logged any.
    bool ReportBuild();
    // The program's active vertex attributes, for MeshBuffer::Draw. Empty
    // when the pass has no program.
    const std::vector<ShaderProgram::Attribute>& GetProgramAttributes() const;

    // Sets the default value of "Face mode" / "Blending" (telling the pass
    // when it changes). 0 culls front faces / blends alpha, 0.5 no culling /
    // additive, 1 culls back faces / no blending.
    void SetFaceModeDefault(float value) { faceMode.Default().SetValue(value); }
    void SetBlendingDefault(float value) { blending.Default().SetValue(value); }

    // What the last build and compile produced (for tools and tests).
    const std::shared_ptr<ShaderSource>& GetSource() const { return source; }
    const ShaderProgramPtr& GetProgram() const { return program; }

    TypedSlot<StubNode> vertexShader;
    TypedSlot<StubNode> fragmentShader;
    TypedSlot<StubNode> uberShader;
    FloatSlot faceMode;
    FloatSlot blending;
    // Depth test on (less-or-equal), front faces culled, alpha blending
    // until Bind maps "Face mode" and "Blending".
    RenderState renderState{true, CullMode::Front, BlendMode::Alpha};

private:
    void DropProgram();
    // The state and the message of a pass that lacks a stub.
    void WaitForStubs();

    std::shared_ptr<ShaderSource> source;
    std::vector<std::unique_ptr<Slot>> generatedSlots;
    ShaderProgramPtr program;
    // Point into `program` and `source`, which the pass keeps meanwhile.
    std::vector<std::pair<const ShaderProgram::Uniform*, const UniformEntry*>> uniformBindings;
    std::vector<std::pair<const ShaderProgram::Sampler*, const SamplerEntry*>> samplerBindings;
    std::vector<uint8_t> uniformData;
    PassState state = PassState::WaitingForStubs;
    std::vector<BuildMessage> buildMessages;
    bool buildReported = false;  // the messages of this build are in the log
    bool holdBuilds = false;     // SetStubs is connecting
};

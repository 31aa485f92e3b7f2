// The Pass node on the headless context: when it rebuilds and compiles, what
// its uniform block holds after a bind (read back from the buffer and drawn
// to pixels), the fixed-function state its two value slots select, and the
// states a missing stub, an incomplete stub graph or a failed build leave,
// with what reaches the log.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "graph/ValueNode.h"
#include "nodes/scene/TextureNode.h"
#include "render/MeshBuffer.h"
#include "render/OpenGLAPI.h"
#include "render/Textures.h"
#include "shaders/GlobalUniforms.h"
#include "shaders/Pass.h"
#include "shaders/StubLibrary.h"
#include "shaders/StubNode.h"
#include "tests/shaders/StubTestSupport.h"
#include "tests/support/EngineStubs.h"

namespace {

// A fragment stub with two node-fed parameters and two globals.
const char* const kTintStub =
    ":name \"test/tint\"\n"
    ":param vec4 tint\n"
    ":param float amount\n"
    ":input vec2 vTexCoord\n"
    ":output vec4 GBufferTargetA\n"
    ":global float gTime\n"
    ":global mat4 gCamera\n"
    "\n"
    "SHADER\n"
    "{\n"
    "  GBufferTargetA = tint * amount + 0.0 * vec4(gTime) + 0.0 * gCamera[0];\n"
    "}\n";

// Two samplers: a global and a node-fed one.
const char* const kTwoSamplerStub =
    ":name \"test/two-samplers\"\n"
    ":param sampler2D picture\n"
    ":input vec2 vTexCoord\n"
    ":output vec4 GBufferTargetA\n"
    ":global sampler2D gSecondaryTexture\n"
    "\n"
    "SHADER\n"
    "{\n"
    "  GBufferTargetA = texture(picture, vTexCoord) + texture(gSecondaryTexture, vTexCoord);\n"
    "}\n";

class PassTest : public EngineStubsTest {
protected:
    void TearDown() override {
        // The tests look at texture units and buffers behind the layer's back.
        TheOpenGLAPI->ResetRenderState();
        EngineStubsTest::TearDown();
    }

    static std::shared_ptr<Pass> MakePass(const NodePtr& fragment) {
        auto pass = std::make_shared<Pass>();
        pass->SetStubs(TheStubLibrary->Find("postprocess/fullscreen-vertex"), fragment);
        return pass;
    }

    // The uniform buffer as the last bind left it.
    static std::vector<float> ReadBlock(const ShaderProgram& program) {
        std::vector<float> block(static_cast<size_t>(program.blockSize) / sizeof(float));
        glBindBuffer(GL_UNIFORM_BUFFER, program.uniformBuffer);
        glGetBufferSubData(GL_UNIFORM_BUFFER, 0, program.blockSize, block.data());
        return block;
    }

    // Offset in floats of the block member fed by `node` (or named `name`).
    static int OffsetOf(const Pass& pass, const NodePtr& node, const std::string& name = "") {
        std::string wanted = name;
        for (const UniformEntry& entry : pass.GetSource()->uniforms)
            if (node && entry.node == node) wanted = entry.name;
        for (const ShaderProgram::Uniform& member : pass.GetProgram()->uniforms)
            if (member.name == wanted) return member.offset / static_cast<int>(sizeof(float));
        ADD_FAILURE() << "no block member " << wanted;
        return 0;
    }
};

TEST_F(PassTest, UploadsValuesAtTheReportedOffsetsAndRebuildsOnlyOnStubChanges) {
    std::shared_ptr<StubNode> fragment = MakeStub(kTintStub);
    auto tint = std::make_shared<StaticValueNode<kVec4>>();
    tint->SetValue(Vec4{0.25f, 0.5f, 0.75f, 1.0f});
    auto amount = std::make_shared<StaticValueNode<kFloat>>();
    amount->SetValue(0.5f);
    ASSERT_TRUE(fragment->FindSlot("tint")->Connect(tint));
    ASSERT_TRUE(fragment->FindSlot("amount")->Connect(amount));

    LogCapture log;
    std::shared_ptr<Pass> pass = MakePass(fragment);
    EXPECT_EQ(CountExact(log, kLogInfo, "Pass::BuildShaderSource", "Building render pipeline..."), 1) << log.All();
    EXPECT_FALSE(pass->HasProgram());  // compiles on the first bind
    EXPECT_EQ(pass->GetState(), PassState::Generated);

    GlobalValues values{};
    values.gTime = 3.0f;
    for (int i = 0; i < 16; ++i) values.gCamera.m[i] = static_cast<float>(i + 1);
    pass->Bind(values);
    ASSERT_TRUE(pass->HasProgram()) << log.All();
    EXPECT_EQ(pass->GetState(), PassState::Ready);
    EXPECT_TRUE(pass->GetBuildMessages().empty());
    EXPECT_EQ(CountExact(log, kLogInfo, "Pass::Operate", "Building shader program..."), 1);
    const ShaderProgram* program = pass->GetProgram().get();

    std::vector<float> block = ReadBlock(*program);
    EXPECT_EQ(block[OffsetOf(*pass, nullptr, "gTime")], 3.0f);
    const int camera = OffsetOf(*pass, nullptr, "gCamera");
    for (int i = 0; i < 16; ++i) EXPECT_EQ(block[camera + i], static_cast<float>(i + 1)) << i;
    const int tintAt = OffsetOf(*pass, tint);
    EXPECT_EQ((std::vector<float>(block.begin() + tintAt, block.begin() + tintAt + 4)),
              (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(block[OffsetOf(*pass, amount)], 0.5f);

    // A new value is uploaded by the next bind, without a rebuild.
    log.Clear();
    tint->SetValue(Vec4{1.0f, 0.0f, 0.5f, 1.0f});
    amount->SetValue(1.0f);
    pass->Bind(values);
    EXPECT_EQ(log.Count("Building"), 0) << log.All();
    EXPECT_EQ(pass->GetProgram().get(), program);
    block = ReadBlock(*program);
    EXPECT_EQ(block[OffsetOf(*pass, tint) + 2], 0.5f);
    EXPECT_EQ(block[OffsetOf(*pass, amount)], 1.0f);

    // And it reaches the pixels: the quad drawn into a small target.
    Texture* target = CreateTargetTexture(8, 8, kTextureRGBA8, nullptr, false, false);
    const uint32_t framebuffer = TheOpenGLAPI->CreateFrameBuffer(0, target->glName, 0, false);
    TheOpenGLAPI->BindFramebuffer(framebuffer);
    TheOpenGLAPI->SetViewport(0, 0, 8, 8, 0.f, 1.f);
    TheOpenGLAPI->Clear(true, false, 0x000000);
    pass->SetBlendingDefault(1.0f);
    pass->SetFaceModeDefault(0.5f);
    pass->renderState.depthTest = false;
    pass->Bind(values);
    BuiltinPassesUp().quad->Draw(pass->GetProgramAttributes(), 1, DrawPrimitive::Triangles);
    unsigned char pixel[4] = {};
    glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_NEAR(pixel[2], 128, 1);
    TheOpenGLAPI->BindFramebuffer(0);
    TheOpenGLAPI->DeleteFrameBuffer(framebuffer);
    FreeTexture(target);

    // A new stub text rebuilds at once and compiles on the next bind.
    log.Clear();
    fragment->SetText(std::string(kTintStub) + "// edited\n");
    EXPECT_EQ(CountExact(log, kLogInfo, "Pass::BuildShaderSource", "Building render pipeline..."), 1) << log.All();
    EXPECT_FALSE(pass->HasProgram());
    pass->Bind(values);
    EXPECT_TRUE(pass->HasProgram());
    EXPECT_EQ(CountExact(log, kLogInfo, "Pass::Operate", "Building shader program..."), 1);
}

TEST_F(PassTest, FaceModeAndBlendingSelectTheirBands) {
    std::shared_ptr<Pass> pass = MakePass(MakeStub(kTintStub));
    struct Row {
        float value;
        bool cull;
        GLint cullFace;  // when culling
        bool blend;
        GLint source, destination;  // when blending
    };
    const Row rows[] = {
        {0.0f, true, GL_FRONT, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {0.333f, true, GL_FRONT, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},  // on the threshold: lower band
        {0.5f, false, 0, true, GL_ONE, GL_ONE},
        {0.666f, false, 0, true, GL_ONE, GL_ONE},
        {0.667f, true, GL_BACK, false, 0, 0},
        {1.0f, true, GL_BACK, false, 0, 0},
    };
    GlobalValues values{};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        pass->SetFaceModeDefault(row.value);
        pass->SetBlendingDefault(row.value);
        pass->Bind(values);
        ASSERT_TRUE(pass->HasProgram());
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        GLint value = 0;
        glGetIntegerv(GL_DEPTH_FUNC, &value);
        EXPECT_EQ(value, GL_LEQUAL);
        EXPECT_EQ(glIsEnabled(GL_CULL_FACE) == GL_TRUE, row.cull);
        if (row.cull) {
            glGetIntegerv(GL_CULL_FACE_MODE, &value);
            EXPECT_EQ(value, row.cullFace);
        }
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, row.blend);
        if (row.blend) {
            glGetIntegerv(GL_BLEND_SRC_RGB, &value);
            EXPECT_EQ(value, row.source);
            glGetIntegerv(GL_BLEND_DST_RGB, &value);
            EXPECT_EQ(value, row.destination);
        }
    }
}

// Waiting for a stub is a state, not an error: a document connects a pass's
// stubs one by one. The missing stub is the message of the build, logged
// once when the pass is evaluated to draw (or a tool asks), not per frame.
TEST_F(PassTest, AMissingStubIsAStateLoggedOnceWhenThePassIsToDraw) {
    const std::string missing = "Pass \"overlay\" has no fragment stub connected; it draws nothing.";
    LogCapture log;
    // A new pass waits for both, under the name it has.
    auto pass = std::make_shared<Pass>();
    pass->SetName("overlay");
    EXPECT_EQ(pass->GetState(), PassState::WaitingForStubs);
    EXPECT_EQ(CountExact(pass->GetBuildMessages(), kLogError, "Pass::WaitForStubs",
                         "Pass \"overlay\" has no vertex stub and no fragment stub connected; it draws nothing."),
              1);
    pass->vertexShader.Connect(TheStubLibrary->Find("postprocess/fullscreen-vertex"));
    EXPECT_EQ(pass->GetState(), PassState::WaitingForStubs);
    EXPECT_EQ(log.CountLevel(kLogError) + log.CountLevel(kLogWarning), 0) << log.All();
    ASSERT_EQ(pass->GetBuildMessages().size(), 1u);
    EXPECT_EQ(CountExact(pass->GetBuildMessages(), kLogError, "Pass::WaitForStubs", missing), 1);

    GlobalValues values{};
    for (int frame = 0; frame < 3; ++frame) pass->Bind(values);
    EXPECT_FALSE(pass->HasProgram());
    EXPECT_TRUE(pass->GetProgramAttributes().empty());
    EXPECT_EQ(log.Count("Building shader program..."), 0);
    EXPECT_EQ(CountExact(log, kLogError, "Pass::WaitForStubs", missing), 1) << log.All();
    EXPECT_EQ(log.CountLevel(kLogError) + log.CountLevel(kLogWarning), 1) << log.All();
    EXPECT_FALSE(pass->ReportBuild());  // in the log already

    pass->fragmentShader.Connect(MakeStub(kTintStub));
    EXPECT_EQ(pass->GetState(), PassState::Generated);
    EXPECT_TRUE(pass->GetBuildMessages().empty());
    EXPECT_EQ(CountExact(log, kLogInfo, "Pass::BuildShaderSource", "Building render pipeline..."), 1) << log.All();
    pass->Bind(values);
    EXPECT_TRUE(pass->HasProgram());
    EXPECT_EQ(pass->GetState(), PassState::Ready);
    EXPECT_EQ(CountExact(log, kLogInfo, "Pass::Operate", "Building shader program..."), 1);

    // Taking a stub away again drops the program at once: the pass must not
    // draw with a program whose source is gone. A tool asking for the
    // build's messages logs them once; the next evaluation does not again.
    log.Clear();
    pass->fragmentShader.Connect(nullptr);
    EXPECT_EQ(pass->GetState(), PassState::WaitingForStubs);
    EXPECT_FALSE(pass->HasProgram());
    EXPECT_EQ(log.CountLevel(kLogError), 0) << log.All();
    EXPECT_TRUE(pass->ReportBuild());
    EXPECT_FALSE(pass->ReportBuild());
    pass->Bind(values);
    EXPECT_FALSE(pass->HasProgram());
    EXPECT_EQ(CountExact(log, kLogError, "Pass::WaitForStubs", missing), 1) << log.All();
    EXPECT_EQ(log.CountLevel(kLogError) + log.CountLevel(kLogWarning), 1) << log.All();
}

// A stub graph that cannot be built, or texts that do not compile: the state
// says which, the build keeps its messages, and they reach the log once per
// build when the pass is evaluated to draw, however often it is.
TEST_F(PassTest, BuildProblemsAreStatesLoggedOncePerBuild) {
    std::string undeclared = kTintStub;
    undeclared.replace(undeclared.find("tint * amount"), 13, "tint * undeclared");
    struct Case {
        const char* label;
        std::string fragment;
        PassState built;      // after the build
        PassState evaluated;  // after the binds
        int level;            // of `message`, which the build's messages and the log have once
        const char* function;
        const char* message;
    };
    const Case cases[] = {
        {"parameter of a type without a slot",
         ":name \"test/matrix\"\n:param mat4 m\n:output vec4 GBufferTargetA\nSHADER\n{\n}\n",
         PassState::IncompleteGraph, PassState::IncompleteGraph, kLogWarning, "ShaderBuilder::TraverseDependencies",
         "Incomplete shader graph."},
        {"texts that do not compile", undeclared, PassState::Generated, PassState::BuildFailed, kLogError,
         "Pass::Operate", "Missing shader compilation result."},
        {"texts that compile", kTintStub, PassState::Generated, PassState::Ready, kLogError, nullptr, nullptr},
    };
    GlobalValues values{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LogCapture log;
        std::shared_ptr<Pass> pass = MakePass(MakeStub(c.fragment));
        EXPECT_EQ(pass->GetState(), c.built) << PassStateName(pass->GetState());
        EXPECT_EQ(log.CountLevel(kLogError) + log.CountLevel(kLogWarning), 0) << log.All();

        for (int attempt = 0; attempt < 2; ++attempt) {
            // A rebuild is a new attempt: its messages are logged anew.
            if (attempt > 0) pass->BuildShaderSource();
            log.Clear();
            for (int frame = 0; frame < 3; ++frame) pass->Bind(values);
            EXPECT_EQ(pass->GetState(), c.evaluated) << PassStateName(pass->GetState());
            EXPECT_EQ(pass->HasProgram(), c.evaluated == PassState::Ready);
            const std::vector<BuildMessage>& messages = pass->GetBuildMessages();
            if (c.message) {
                EXPECT_EQ(CountExact(messages, c.level, c.function, c.message), 1) << log.All();
                EXPECT_EQ(CountExact(log, c.level, c.function, c.message), 1) << log.All();
            }
            // Every warning and error logged is one of the build's, once.
            EXPECT_EQ(static_cast<size_t>(log.CountLevel(kLogError) + log.CountLevel(kLogWarning)), messages.size())
                << log.All();
            for (const BuildMessage& message : messages) EXPECT_EQ(log.Count(message.text, message.level), 1);
            EXPECT_FALSE(pass->ReportBuild());
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Without "uber" every build fails: the pass says so once it is to draw, and
// compiles nothing.
TEST_F(PassTest, WithoutTheUberStubPassesAreReportedOnceAndHaveNoProgram) {
    ScopedStubLibrary empty;
    LogCapture log;
    auto first = std::make_shared<Pass>();
    auto second = std::make_shared<Pass>();
    EXPECT_EQ(log.Count("Shader stub 'uber' is not in the stub library", kLogError), 1) << log.All();
    log.Clear();
    first->SetStubs(MakeStub(kTintStub), MakeStub(kTintStub));
    EXPECT_EQ(first->GetState(), PassState::BuildFailed);
    EXPECT_EQ(CountExact(first->GetBuildMessages(), kLogError, "ShaderBuilder::ShaderBuilder",
                         "Shader source creation failed"),
              1);
    EXPECT_EQ(log.CountLevel(kLogError), 0) << log.All();
    GlobalValues values{};
    first->Bind(values);
    first->Bind(values);
    EXPECT_FALSE(first->HasProgram());
    EXPECT_EQ(CountExact(log, kLogError, "ShaderBuilder::FindLibraryStub",
                         "Shader stub 'uber' is not in the stub library."),
              1)
        << log.All();
    EXPECT_EQ(CountExact(log, kLogError, "ShaderBuilder::ShaderBuilder", "Shader source creation failed"), 1)
        << log.All();
    EXPECT_EQ(log.Count("Building shader program..."), 0) << log.All();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PassTest, SamplersTakeUnitsInProgramOrderAndANullGlobalBindsTextureZero) {
    std::shared_ptr<StubNode> fragment = MakeStub(kTwoSamplerStub);
    auto picture = std::make_shared<TextureNode>();
    picture->SetValue(CreateImageTexture(1, 1, kTextureRGBA8, std::make_unique<uint8_t[]>(4)));
    ASSERT_TRUE(fragment->FindSlot("picture")->Connect(picture));
    std::shared_ptr<Pass> pass = MakePass(fragment);

    // First bind with a secondary texture, so that unit holds something.
    Texture* secondary = CreateTargetTexture(2, 2, kTextureRGBA8, nullptr, false, false);
    GlobalValues values{};
    values.gSecondaryTexture = secondary;
    pass->Bind(values);
    ASSERT_TRUE(pass->HasProgram());
    values.gSecondaryTexture = nullptr;
    pass->Bind(values);

    const ShaderProgram& program = *pass->GetProgram();
    ASSERT_EQ(program.samplers.size(), 2u);
    for (int unit = 0; unit < 2; ++unit) {
        const ShaderProgram::Sampler& sampler = program.samplers[static_cast<size_t>(unit)];
        SCOPED_TRACE(sampler.name);
        GLint value = -1;
        glGetUniformiv(program.program, sampler.location, &value);
        EXPECT_EQ(value, unit);
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
        const GLint expected = sampler.name == "gSecondaryTexture" ? 0 : static_cast<GLint>((*static_cast<Texture* const*>(picture->GetValue()))->glName);
        EXPECT_EQ(value, expected);
    }
    FreeTexture(secondary);
}

}  // namespace

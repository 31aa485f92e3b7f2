/*
 * Tests the OpenGL layer against the live context. The cases cover version reporting, reflection
 * of a shader's uniform block, samplers and attributes, cleanup of OpenGL objects when a program
 * is destroyed or a build fails, and framebuffer creation. Others cover the caches that skip
 * redundant state, texture and framebuffer calls, and the reporting of OpenGL's own errors through
 * debug output. Many cases change OpenGL directly with raw gl calls behind the layer, then repeat
 * a layer request: if the raw value survives, the layer sent nothing. Cases put raw state back in
 * step or to its default so later tests start from known values.
 */
#include "render/Texture.h"
#include "render/OpenGLAPI.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/ValueTypes.h"
#include "tests/support/GLContext.h"
#include "tests/support/LogCapture.h"

namespace {

class OpenGLAPITest : public GLTest {};

// Every program and shader name in use, to see that a failure leaves none behind.
std::vector<GLuint> LiveProgramObjects() {
    std::vector<GLuint> live;
    for (GLuint name = 1; name < 2000; ++name)
        if (glIsProgram(name) || glIsShader(name)) live.push_back(name);
    return live;
}

// The block uses std140 and is declared identically in both stages. gTime sits at 0, the vec2
// aligns to 8, the vec3 and vec4 align to 16 (offsets 16 and 32), and the mat4 starts at 48. The
// attribute locations are fixed by layout qualifiers.
const char* const kReflectedVertex = R"(#version 430
layout(std140) uniform Uniforms {
    float gTime;
    vec2 gRenderTargetSize;
    vec3 gSkylightDirection;
    vec4 gDiffuseColor;
    mat4 gCamera;
};
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aTexCoord;
layout(location = 2) in vec3 aNormal;
layout(location = 3) in vec3 aTangent;
layout(location = 4) in vec4 aColor;
out vec4 vColor;
void main() {
    vColor = aColor + vec4(aNormal + aTangent, aTexCoord.x) * gTime;
    gl_Position = gCamera * vec4(aPosition, 1.0);
}
)";

// One sampler of each of three kinds, so all three must be reflected.
const char* const kReflectedFragment = R"(#version 430
layout(std140) uniform Uniforms {
    float gTime;
    vec2 gRenderTargetSize;
    vec3 gSkylightDirection;
    vec4 gDiffuseColor;
    mat4 gCamera;
};
uniform sampler2D uImage;
uniform sampler2DShadow uShadow;
uniform sampler2DMS uMultisampled;
in vec4 vColor;
out vec4 fragColor;
void main() {
    fragColor = vColor * gDiffuseColor + texture(uImage, gRenderTargetSize)
              + texture(uShadow, gSkylightDirection) + texelFetch(uMultisampled, ivec2(0), 0);
}
)";

// A minimal pair with one attribute and no uniforms, used wherever only a valid program is needed.
const char* const kPlainVertex = R"(#version 430
layout(location = 0) in vec3 aPosition;
void main() { gl_Position = vec4(aPosition, 1.0); }
)";

const char* const kPlainFragment = R"(#version 430
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

TEST_F(OpenGLAPITest, ReportsTheVersionOfTheRealContext) {
    LogCapture log;
    {
        OpenGLAPI second;  // loads and reports again on the same context
        EXPECT_TRUE(second.IsAvailable());
    }
    TheOpenGLAPI->ResetRenderState();  // rebinds the engine's vertex array
    const std::string version = std::to_string(GetInt(GL_MAJOR_VERSION)) + "." + std::to_string(GetInt(GL_MINOR_VERSION));
    // The capture began after the global layer's own start-up, so exactly one version line must
    // come from the second instance. The expected text is built from the context's own major and
    // minor numbers.
    EXPECT_EQ(log.Count("OpenGL version " + version + " found.", kLogInfo), 1) << log.All();
    EXPECT_EQ(TheOpenGLAPI->GetVersionName(), version);
    EXPECT_EQ(log.CountLevel(kLogError), 0) << log.All();
}

TEST_F(OpenGLAPITest, ReflectsBlockSamplersAndAttributes) {
    LogCapture log;
    ShaderProgramPtr program = TheOpenGLAPI->CreateShaderFromSource(kReflectedVertex, kReflectedFragment);
    ASSERT_NE(program, nullptr) << log.All();
    EXPECT_TRUE(glIsProgram(program->program));

    struct Member {
        const char* name;
        ValueType type;
        int offset;
    };
    const Member expected[] = {
        {"gTime", kFloat, 0}, {"gRenderTargetSize", kVec2, 8}, {"gSkylightDirection", kVec3, 16},
        {"gDiffuseColor", kVec4, 32}, {"gCamera", kMatrix, 48},
    };
    // Only the five block members count as uniforms; the samplers are listed apart.
    ASSERT_EQ(program->uniforms.size(), std::size(expected));
    for (const Member& member : expected) {
        bool found = false;
        for (const ShaderProgram::Uniform& u : program->uniforms) {
            if (u.name != member.name) continue;
            found = true;
            EXPECT_EQ(u.valueType, member.type) << member.name;
            EXPECT_EQ(u.offset, member.offset) << member.name;
        }
        EXPECT_TRUE(found) << member.name;
    }
    // gCamera starts at 48 and a mat4 takes 64 bytes, giving 112, and the uniform buffer is
    // allocated with exactly that size.
    EXPECT_EQ(program->blockSize, 112);
    GLint bufferSize = 0;
    glBindBuffer(GL_UNIFORM_BUFFER, program->uniformBuffer);
    glGetBufferParameteriv(GL_UNIFORM_BUFFER, GL_BUFFER_SIZE, &bufferSize);
    EXPECT_EQ(bufferSize, 112);

    ASSERT_EQ(program->samplers.size(), 3u);
    for (const ShaderProgram::Sampler& s : program->samplers) {
        EXPECT_TRUE(s.name == "uImage" || s.name == "uShadow" || s.name == "uMultisampled") << s.name;
        // Each sampler's stored location must match what OpenGL reports for its name.
        EXPECT_EQ(s.location, glGetUniformLocation(program->program, s.name.c_str())) << s.name;
        EXPECT_GE(s.location, 0);
    }

    struct Attribute {
        const char* name;
        ValueType type;
        int location;
        VertexAttribute index;
    };
    // aColor is not a name the layer recognizes. It is still reflected, with its location and
    // index Unrecognized, and it causes the one error of this build.
    const Attribute attributes[] = {
        {"aPosition", kVec3, 0, VertexAttribute::Position}, {"aTexCoord", kVec2, 1, VertexAttribute::TexCoord},
        {"aNormal", kVec3, 2, VertexAttribute::Normal},     {"aTangent", kVec3, 3, VertexAttribute::Tangent},
        {"aColor", kVec4, 4, VertexAttribute::Unrecognized},
    };
    ASSERT_EQ(program->attributes.size(), std::size(attributes));
    for (const Attribute& a : attributes) {
        bool found = false;
        for (const ShaderProgram::Attribute& got : program->attributes) {
            if (got.name != a.name) continue;
            found = true;
            EXPECT_EQ(got.valueType, a.type) << a.name;
            EXPECT_EQ(got.location, a.location) << a.name;
            EXPECT_EQ(got.index, a.index) << a.name;
        }
        EXPECT_TRUE(found) << a.name;
    }
    EXPECT_EQ(log.Count("Unrecognized vertex attribute name: aColor", kLogError), 1) << log.All();
    EXPECT_EQ(log.CountLevel(kLogError), 1) << log.All();

    // The block data reaches binding point 0.
    float block[28] = {};
    block[0] = 2.5f;
    TheOpenGLAPI->UseProgram(*program, block);
    EXPECT_EQ(GetInt(GL_CURRENT_PROGRAM), static_cast<GLint>(program->program));
    GLint bound = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), program->uniformBuffer);
    float readBack = 0;
    glGetBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(float), &readBack);
    EXPECT_EQ(readBack, 2.5f);
    glUseProgram(0);
}

TEST_F(OpenGLAPITest, DestroyingAProgramDeletesItsObjects) {
    ShaderProgramPtr program = TheOpenGLAPI->CreateShaderFromSource(kPlainVertex, kPlainFragment);
    ASSERT_NE(program, nullptr);
    // The names are copied before the reset releases the program.
    const GLuint names[] = {program->program, program->vertexShader, program->fragmentShader};
    const GLuint buffer = program->uniformBuffer;
    program.reset();
    for (GLuint name : names) EXPECT_FALSE(glIsProgram(name) || glIsShader(name)) << name;
    EXPECT_FALSE(glIsBuffer(buffer));
}

TEST_F(OpenGLAPITest, FailuresLogTheirStepAndLeaveNoObjectBehind) {
    struct Case {
        const char* what;
        const char* vertex;
        const char* fragment;
        const char* message;
        int level;
        const char* dumped;  // a line of the source dump, or null
    };
    // Each case breaks one step: a bad vertex token, a bad fragment token, or a fragment input
    // that no vertex output feeds, which fails only at link. Compile failures log a warning and
    // dump the source; the link failure logs an error.
    const Case cases[] = {
        {"vertex", "#version 430\nvoid main() { brokenVertexToken }\n", kPlainFragment,
         "Vertex shader compilation failed.", kLogWarning, "brokenVertexToken"},
        {"fragment", kPlainVertex, "#version 430\nvoid main() { brokenFragmentToken }\n",
         "Fragment shader compilation failed.", kLogWarning, "brokenFragmentToken"},
        {"link", kPlainVertex,
         "#version 430\nin vec3 vNeverWritten;\nout vec4 c;\nvoid main() { c = vec4(vNeverWritten, 1.0); }\n",
         "Can't link shader: ", kLogError, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The names in use before the attempt; an equal list afterwards shows the failed build
        // left nothing alive.
        const std::vector<GLuint> before = LiveProgramObjects();
        LogCapture log;
        EXPECT_EQ(TheOpenGLAPI->CreateShaderFromSource(c.vertex, c.fragment), nullptr);
        EXPECT_EQ(log.Count(c.message, c.level), 1) << log.All();
        if (c.dumped != nullptr) {
            // The whole source at level 0, then the compiler's log at level 2.
            ASSERT_EQ(log.Entries().size(), 3u) << log.All();
            EXPECT_EQ(log.Entries()[0].level, kLogInfo);
            // The dump puts a newline before the source, so the version directive starts a line of
            // its own.
            EXPECT_NE(log.Entries()[0].text.find(std::string("\n") + "#version 430"), std::string::npos);
            EXPECT_NE(log.Entries()[0].text.find(c.dumped), std::string::npos);
            EXPECT_EQ(log.Entries()[1].level, kLogError);
            EXPECT_NE(log.Entries()[1].text.find("[CompileAndAttachShader():"), std::string::npos);
            // The compiler entry must be longer than its bracketed prefix alone, so the compiler's
            // own message is present.
            EXPECT_GT(log.Entries()[1].text.size(), std::string("[CompileAndAttachShader():000]: ").size());
        }
        EXPECT_EQ(LiveProgramObjects(), before);
    }
}

// The layer never sends what OpenGL already has: state changed behind its
// back stays changed when the layer is asked for the value it last set.
TEST_F(OpenGLAPITest, StateCacheSendsNothingRedundant) {
    OpenGLAPI& gl = *TheOpenGLAPI;

    // Each block sends a value, changes OpenGL directly, then repeats the request.
    gl.SetBlendMode(BlendMode::Additive);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GL_ONE);
    EXPECT_EQ(GetInt(GL_BLEND_DST_RGB), GL_ONE);
    glDisable(GL_BLEND);
    gl.SetBlendMode(BlendMode::Additive);
    EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "a second SetBlendMode(Additive) sent the enable again";
    gl.SetBlendMode(BlendMode::Alpha);  // only the new function is sent
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(GetInt(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    // The cache still holds blending as enabled, so None sends the disable. The raw enable just
    // before makes that disable visible.
    glEnable(GL_BLEND);
    gl.SetBlendMode(BlendMode::None);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    gl.SetCullMode(CullMode::Back);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(GetInt(GL_CULL_FACE_MODE), GL_BACK);
    // Raw front culling. The repeated Back request leaves it, so no call was sent.
    glCullFace(GL_FRONT);
    gl.SetCullMode(CullMode::Back);
    EXPECT_EQ(GetInt(GL_CULL_FACE_MODE), GL_FRONT);
    gl.SetCullMode(CullMode::Front);
    // Front and then None end with culling disabled.
    gl.SetCullMode(CullMode::None);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));

    gl.SetRenderState(RenderState{true, CullMode::None, BlendMode::None});
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    // A depth-enabled state compares with GL_LEQUAL.
    EXPECT_EQ(GetInt(GL_DEPTH_FUNC), GL_LEQUAL);
    glDisable(GL_DEPTH_TEST);
    gl.SetRenderState(RenderState{true, CullMode::None, BlendMode::None});
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    // The cache still holds depth testing on, so this sends the disable and leaves OpenGL and the
    // cache in step.
    gl.SetRenderState(RenderState{false, CullMode::None, BlendMode::None});

    // The value is 0xRRGGBB: 0x33 = 51 gives red 51 / 255 = 0.2, and alpha comes out as 1.
    gl.SetClearColor(0x336699);
    GLfloat color[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, color);
    EXPECT_FLOAT_EQ(color[0], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(color[1], 0x66 / 255.0f);
    EXPECT_FLOAT_EQ(color[2], 0x99 / 255.0f);
    EXPECT_FLOAT_EQ(color[3], 1.0f);
    glClearColor(0, 0, 0, 0);
    gl.SetClearColor(0x336699);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, color);
    // The cached colour is unchanged, so the raw black clear colour survives.
    EXPECT_EQ(color[0], 0.0f);

    // The bind after a raw unbind sends nothing, so CreateVertexBuffer left the new buffer bound
    // in the cache's view.
    const GLuint buffer = gl.CreateVertexBuffer(64);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.BindVertexBuffer(buffer);
    EXPECT_EQ(GetInt(GL_ARRAY_BUFFER_BINDING), 0);
    // Rebinding directly puts OpenGL back in step with the cache before the buffer is deleted.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.DeleteBuffer(buffer);

    // CreateFrameBuffer likewise leaves its framebuffer bound in the cache.
    const GLuint framebuffer = gl.CreateFrameBuffer(0, 0, 0, false);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.BindFramebuffer(framebuffer);
    EXPECT_EQ(GetInt(GL_DRAW_FRAMEBUFFER_BINDING), 0) << "BindFramebuffer with the bound name sent a bind";
    // Puts OpenGL back in step with the cache before the delete.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.DeleteFrameBuffer(framebuffer);
}

// The current program and the viewport are cached like the rest: a request
// for what OpenGL already has sends nothing (a value changed behind the
// layer's back stays changed), a new value is sent, and after a reset the
// layer knows nothing and sends again.
TEST_F(OpenGLAPITest, ProgramAndViewportReachOpenGLOnlyWhenTheyChange) {
    OpenGLAPI& gl = *TheOpenGLAPI;
    // Two programs built from the same sources still get distinct names.
    ShaderProgramPtr a = gl.CreateShaderFromSource(kPlainVertex, kPlainFragment);
    ShaderProgramPtr b = gl.CreateShaderFromSource(kPlainVertex, kPlainFragment);
    ASSERT_TRUE(a && b);
    const GLint nameA = static_cast<GLint>(a->program), nameB = static_cast<GLint>(b->program);

    gl.UseProgram(*a, nullptr);
    EXPECT_EQ(GetInt(GL_CURRENT_PROGRAM), nameA);
    // Raw switch to b while the layer still holds a as current.
    glUseProgram(b->program);
    gl.UseProgram(*a, nullptr);
    EXPECT_EQ(GetInt(GL_CURRENT_PROGRAM), nameB) << "UseProgram of the current program reached OpenGL";
    // b and then a are both real changes in the cache's view, so a reaches OpenGL.
    gl.UseProgram(*b, nullptr);
    gl.UseProgram(*a, nullptr);
    EXPECT_EQ(GetInt(GL_CURRENT_PROGRAM), nameA);
    glUseProgram(0);
    gl.ResetRenderState();
    gl.UseProgram(*a, nullptr);
    EXPECT_EQ(GetInt(GL_CURRENT_PROGRAM), nameA) << "after a reset the cached program was trusted";

    struct Viewport {
        GLint x, y, width, height;
        GLfloat nearDepth, farDepth;
    };
    // Reads the rectangle and depth range back from OpenGL and compares them exactly with the
    // given values.
    const auto expectViewport = [](const Viewport& v, const char* why) {
        GLint rect[4] = {};
        GLfloat range[2] = {};
        glGetIntegerv(GL_VIEWPORT, rect);
        glGetFloatv(GL_DEPTH_RANGE, range);
        EXPECT_EQ(rect[0], v.x) << why;
        EXPECT_EQ(rect[1], v.y) << why;
        EXPECT_EQ(rect[2], v.width) << why;
        EXPECT_EQ(rect[3], v.height) << why;
        EXPECT_EQ(range[0], v.nearDepth) << why;
        EXPECT_EQ(range[1], v.farDepth) << why;
    };
    gl.SetViewport(1, 2, 30, 40, 0.0f, 1.0f);
    expectViewport({1, 2, 30, 40, 0.0f, 1.0f}, "first request");
    // Raw changes to both the rectangle and the range, which the repeated request below must not
    // overwrite.
    glViewport(0, 0, 5, 5);
    glDepthRangef(0.5f, 0.5f);
    gl.SetViewport(1, 2, 30, 40, 0.0f, 1.0f);
    expectViewport({0, 0, 5, 5, 0.5f, 0.5f}, "a repeated request reached OpenGL");
    gl.SetViewport(1, 2, 30, 40, 0.25f, 0.75f);
    expectViewport({0, 0, 5, 5, 0.25f, 0.75f}, "a new depth range sends only the range");
    gl.SetViewport(3, 2, 30, 40, 0.25f, 0.75f);
    expectViewport({3, 2, 30, 40, 0.25f, 0.75f}, "a new rectangle sends only the rectangle");
    glViewport(0, 0, 5, 5);
    glDepthRangef(0.5f, 0.5f);
    gl.ResetRenderState();
    gl.SetViewport(3, 2, 30, 40, 0.25f, 0.75f);
    expectViewport({3, 2, 30, 40, 0.25f, 0.75f}, "after a reset the cached viewport was trusted");
    // Restores OpenGL's default depth range for later tests.
    glDepthRangef(0.0f, 1.0f);
}

// Deleting the current program unbinds it, or OpenGL would only flag it and
// keep its name. The freed name leaves the cache: a driver may hand it to
// the next program, whose bind must then still reach OpenGL.
TEST_F(OpenGLAPITest, DeletingTheCurrentProgramUnbindsItAndForgetsItsName) {
    OpenGLAPI& gl = *TheOpenGLAPI;
    ShaderProgramPtr first = gl.CreateShaderFromSource(kPlainVertex, kPlainFragment);
    ASSERT_NE(first, nullptr);
    gl.UseProgram(*first, nullptr);
    // Copied before the reset destroys the program.
    const GLuint name = first->program;
    first.reset();
    EXPECT_FALSE(glIsProgram(name)) << "the current program was only flagged for deletion";
    EXPECT_EQ(GetInt(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(gl.CachedProgram(), 0u);

    ShaderProgramPtr second = gl.CreateShaderFromSource(kPlainVertex, kPlainFragment);
    ASSERT_NE(second, nullptr);
    gl.UseProgram(*second, nullptr);
    EXPECT_EQ(GetInt(GL_CURRENT_PROGRAM), static_cast<GLint>(second->program));
}

// Debug and sanitizer builds install OpenGL's debug output: an error OpenGL
// reports is logged with OpenGL's text and fails the test that made the call
// (tests/support/GLDebugOutput.cpp), at the call.
TEST_F(OpenGLAPITest, AnErrorOpenGLReportsIsLoggedAndFailsTheTest) {
    // Without installed debug output no OpenGL error becomes a test failure, so there is nothing
    // to check.
    if (!TheOpenGLAPI->HasDebugOutput()) GTEST_SKIP() << "debug output is installed in debug and sanitizer builds";
    EXPECT_NE(GetInt(GL_CONTEXT_FLAGS) & GL_CONTEXT_FLAG_DEBUG_BIT, 0) << "the window did not ask for a debug context";
    LogCapture log;
    // A framebuffer name never returned by glGenFramebuffers; binding it raises
    // GL_INVALID_OPERATION.
    constexpr GLuint kNeverMade = 0xBAD;
    // EXPECT_NONFATAL_FAILURE, from gtest-spi, catches the failure the debug callback raises
    // during this call and checks its text instead of failing this test.
    EXPECT_NONFATAL_FAILURE(glBindFramebuffer(GL_FRAMEBUFFER, kNeverMade), "OpenGL reported an error (id ");
    // The error flag is still set after the callback, and reading it here clears it.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    ASSERT_EQ(log.CountLevel(kLogError), 1) << log.All();
    EXPECT_NE(log.Entries()[0].text.find("OpenGL error (id "), std::string::npos) << log.All();
    EXPECT_NE(log.Entries()[0].text.find("glBindFramebuffer"), std::string::npos) << log.All();
}

TEST_F(OpenGLAPITest, TextureBindingsAreCachedPerUnit) {
    OpenGLAPI& gl = *TheOpenGLAPI;
    ShaderProgramPtr program = gl.CreateShaderFromSource(kReflectedVertex, kReflectedFragment);
    ASSERT_NE(program, nullptr);
    glUseProgram(program->program);
    const GLuint a = gl.CreateTexture(4, 4, kTextureRGBA8, false, true, false);
    const GLuint b = gl.CreateTexture(4, 4, kTextureRGBA8, false, true, false);
    // Creating textures leaves unit 0 active.
    EXPECT_EQ(GetInt(GL_ACTIVE_TEXTURE), GL_TEXTURE0);

    // Binding a to unit 5 for the first sampler changes the active unit and the 2D binding, and
    // points the sampler uniform at 5.
    gl.BindTexture(program->samplers[0], a, 5, false);
    EXPECT_EQ(GetInt(GL_ACTIVE_TEXTURE), GL_TEXTURE0 + 5);
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(a));
    GLint unit = -1;
    glGetUniformiv(program->program, program->samplers[0].location, &unit);
    EXPECT_EQ(unit, 5);

    glBindTexture(GL_TEXTURE_2D, b);  // behind the layer's back
    // The cache already has a on unit 5, so the raw b survives.
    gl.BindTexture(program->samplers[0], a, 5, false);
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(b));
    // Puts OpenGL back in step with the cache.
    glBindTexture(GL_TEXTURE_2D, a);

    // Units outside the cache are refused, not written past its end.
    LogCapture log;
    // Valid units run from 0 to kTextureUnits - 1; the first unit past the end is refused with one
    // logged error.
    gl.BindTexture(program->samplers[0], a, OpenGLAPI::kTextureUnits, false);
    EXPECT_EQ(log.Count("out of range", kLogError), 1);

    // A deleted texture leaves the cache: its name may come back for a new one.
    gl.DeleteTexture(a);
    // Unit 5 is still active, so deleting its bound texture leaves 0 bound there, matching the
    // cleared cache entry.
    EXPECT_EQ(gl.CachedTexture2D(5), 0u);
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), 0);
    gl.DeleteTexture(b);
    glUseProgram(0);
}

// OpenGL has one read and one draw binding; binding GL_FRAMEBUFFER sets
// both, so after a blit a bind of either framebuffer must really reach OpenGL.
TEST_F(OpenGLAPITest, FramebufferBindingsStayTrueAcrossBlits) {
    OpenGLAPI& gl = *TheOpenGLAPI;
    const GLuint colorA = gl.CreateTexture(8, 8, kTextureRGBA8, false, false, false);
    const GLuint colorB = gl.CreateTexture(8, 8, kTextureRGBA8, false, false, false);
    const GLuint a = gl.CreateFrameBuffer(0, colorA, 0, false);
    const GLuint b = gl.CreateFrameBuffer(0, colorB, 0, false);

    gl.BindFramebuffer(b);
    // The blit binds the read and draw targets separately. Afterwards neither binding can be taken
    // to hold what the last BindFramebuffer set, so both are checked after each bind.
    gl.BlitFramebuffer(a, b, 0, 0, 8, 8, 0, 0, 8, 8);
    gl.BindFramebuffer(a);
    EXPECT_EQ(GetInt(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(a));
    EXPECT_EQ(GetInt(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(a));
    gl.BlitFramebuffer(b, a, 0, 0, 8, 8, 0, 0, 8, 8);
    gl.BindFramebuffer(b);
    EXPECT_EQ(GetInt(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(b));
    EXPECT_EQ(GetInt(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(b));

    gl.DeleteFrameBuffer(a);
    gl.DeleteFrameBuffer(b);
    // Deleting the bound framebuffer clears the cached draw binding, and OpenGL falls back to 0.
    EXPECT_EQ(gl.CachedDrawFramebuffer(), 0u);
    EXPECT_EQ(GetInt(GL_DRAW_FRAMEBUFFER_BINDING), 0);
    gl.DeleteTexture(colorA);
    gl.DeleteTexture(colorB);
}

TEST_F(OpenGLAPITest, FramebufferAttachments) {
    OpenGLAPI& gl = *TheOpenGLAPI;
    LogCapture log;
    const GLuint depth = gl.CreateTexture(16, 16, kTextureDepth32F, false, false, false);
    const GLuint color0 = gl.CreateTexture(16, 16, kTextureRGBA16F, false, false, false);
    const GLuint color1 = gl.CreateTexture(16, 16, kTextureRGBA16F, false, false, false);

    // Complete with depth alone. The status query checks GL_FRAMEBUFFER, so this relies on
    // CreateFrameBuffer leaving the new framebuffer bound.
    const GLuint depthOnly = gl.CreateFrameBuffer(depth, 0, 0, false);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    GLint type = -1;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    EXPECT_EQ(type, GL_NONE);

    // Depth plus two colour textures: the result is bound for reading and drawing, draws go to
    // attachments 0 and 1, and reads come from attachment 0.
    const GLuint both = gl.CreateFrameBuffer(depth, color0, color1, false);
    EXPECT_EQ(GetInt(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(both));
    EXPECT_EQ(GetInt(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(both));
    EXPECT_EQ(GetInt(GL_DRAW_BUFFER0), GL_COLOR_ATTACHMENT0);
    EXPECT_EQ(GetInt(GL_DRAW_BUFFER1), GL_COLOR_ATTACHMENT1);
    EXPECT_EQ(GetInt(GL_READ_BUFFER), GL_COLOR_ATTACHMENT0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(log.Count("Framebuffer incomplete"), 0) << log.All();

    // A framebuffer without any attachment is reported, and still returned.
    const GLuint empty = gl.CreateFrameBuffer(0, 0, 0, false);
    EXPECT_NE(empty, 0u);
    // The incomplete status is logged once, at error level, in hex.
    EXPECT_EQ(log.Count("Framebuffer incomplete, status: 0x", kLogError), 1) << log.All();

    // The framebuffers are deleted before the textures they attach.
    for (GLuint f : {depthOnly, both, empty}) gl.DeleteFrameBuffer(f);
    for (GLuint t : {depth, color0, color1}) gl.DeleteTexture(t);
}

}  // namespace

/*
 * Wraps OpenGL, loaded through GLEW, for the renderer: state setting, framebuffers, shader
 * programs, textures, buffers, draws and read-back. It mirrors bound objects and fixed-function
 * state in cached fields and sends a call only when the wanted value differs, so the caches must
 * match the context; kUnset marks a value not known yet, ResetRenderState sends a known state and
 * resets them, and deleting an object clears every cache entry holding its name. Programs are
 * compiled, linked and then introspected for their uniform block, samplers and vertex attributes,
 * which later calls use to feed them.
 */
#include "render/OpenGLAPI.h"

#include <GL/glew.h>

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/Logger.h"
#include "core/ValueType.h"
#include "render/Texture.h"

// The layer's single instance; code elsewhere tests it for null before use where the layer may be
// gone.
OpenGLAPI* TheOpenGLAPI = nullptr;

namespace {

// CreateShaderFromSource looks a block of this name up and ties it to binding point 0.
constexpr const char* kUniformBlockName = "Uniforms";
// Applied only to mipmapped colour textures, and only when the anisotropy flag is set.
constexpr float kMaxAnisotropy = 8.0f;

// Mesa's software rasterizers filter anisotropically at a cost without bound:
// on llvmpipe a surface seen at a grazing angle (the sample production's
// ground near the horizon) took minutes of one core for a single 320 x 180
// frame, against a second without it. There trilinear filtering is used.
bool IsSoftwareRasterizer(const char* renderer) {
    // A renderer string that cannot be read counts as hardware.
    if (renderer == nullptr) return false;
    const std::string_view name(renderer);
    return name.find("llvmpipe") != std::string_view::npos || name.find("softpipe") != std::string_view::npos;
}

// Turns a byte channel into 0 to 1: 0x80, 128, gives about 0.502.
constexpr float kColorScale = 1.0f / 255.0f;

// Drops the error flags earlier calls left, so that the next glGetError
// speaks of what follows.
void ClearErrors() {
    // glGetError reports one recorded flag per call, so it is called until none remain.
    while (glGetError() != GL_NO_ERROR) {
    }
}

// Sends `send` only when the cached value differs, and records the new value.
template <typename T, typename F>
inline void UpdateState(T& cached, const T& wanted, F send) {
    // The cache is compared with what the layer last sent, so any change made to OpenGL outside
    // these methods leaves it wrong until ResetRenderState.
    if (cached != wanted) {
        cached = wanted;
        send();
    }
}

// One GLEW version flag with the name it is logged under.
struct VersionFlag {
    const GLboolean* flag;
    const char* name;
};

// GLEW's version flags, oldest first: the last one set is the context's version.
// (GLEW keeps the flags as variables; GLEW_VERSION_x_y reads them.)
const VersionFlag kVersionFlags[] = {
    {&__GLEW_VERSION_1_1, "1.1"}, {&__GLEW_VERSION_1_2, "1.2"},
    {&__GLEW_VERSION_1_2_1, "1.2.1"}, {&__GLEW_VERSION_1_3, "1.3"}, {&__GLEW_VERSION_1_4, "1.4"},
    {&__GLEW_VERSION_1_5, "1.5"}, {&__GLEW_VERSION_2_0, "2.0"}, {&__GLEW_VERSION_2_1, "2.1"},
    {&__GLEW_VERSION_3_0, "3.0"}, {&__GLEW_VERSION_3_1, "3.1"}, {&__GLEW_VERSION_3_2, "3.2"},
    {&__GLEW_VERSION_3_3, "3.3"}, {&__GLEW_VERSION_4_0, "4.0"}, {&__GLEW_VERSION_4_1, "4.1"},
    {&__GLEW_VERSION_4_2, "4.2"}, {&__GLEW_VERSION_4_3, "4.3"}, {&__GLEW_VERSION_4_4, "4.4"},
    {&__GLEW_VERSION_4_5, "4.5"},
};

// The storage format of a texture, and the layout and component type of the client pixel data
// passed to OpenGL.
struct PixelFormat {
    GLint internalFormat;
    GLenum format;
    GLenum type;
};

// By texture format code. Pixel data is stored blue, green, red, alpha.
bool PixelFormatOf(int code, PixelFormat& out) {
    // E.g. kTextureRGBA16F is stored as GL_RGBA16F and uploaded as BGRA half floats; an unknown
    // code returns false and the caller logs it.
    switch (code) {
        case kTextureRGBA8: out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE}; return true;
        case kTextureRGBA16: out = {GL_RGBA16, GL_BGRA, GL_UNSIGNED_SHORT}; return true;
        case kTextureRGBA16F: out = {GL_RGBA16F, GL_BGRA, GL_HALF_FLOAT}; return true;
        case kTextureRGBA32F: out = {GL_RGBA32F, GL_BGRA, GL_FLOAT}; return true;
        case kTextureDepth32F: out = {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT}; return true;
        default: return false;
    }
}

// Also used for vertex attribute types, where a matrix is then dropped to kNone.
ValueType UniformValueType(GLenum type) {
    switch (type) {
        case GL_FLOAT: return kFloat;
        case GL_FLOAT_VEC2: return kVec2;
        case GL_FLOAT_VEC3: return kVec3;
        case GL_FLOAT_VEC4: return kVec4;
        case GL_FLOAT_MAT4: return kMatrix;
        default: return kNone;  // no generated program declares other types
    }
}

// By VertexAttribute.
const char* const kAttributeNames[kVertexAttributeCount] = {"aPosition", "aTexCoord", "aNormal", "aTangent"};

// ---------------------------------------------------------------- debug output

OpenGLAPI::DebugMessageHook& DebugHook() {
    // A function-local static, made on first use; it stays empty until SetDebugMessageHook sets
    // it.
    static OpenGLAPI::DebugMessageHook hook;
    return hook;
}

// The word used for the message type in the log line.
const char* DebugTypeName(GLenum type) {
    switch (type) {
        case GL_DEBUG_TYPE_ERROR: return "error";
        case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR: return "deprecated behaviour";
        case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR: return "undefined behaviour";
        case GL_DEBUG_TYPE_PORTABILITY: return "portability";
        case GL_DEBUG_TYPE_PERFORMANCE: return "performance";
        default: return "message";
    }
}

// Runs inside the OpenGL call that caused the message (synchronous output),
// so the log line and the hook belong to that call.
void GLAPIENTRY OnDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                               const GLchar* message, const void* /*userParam*/) {
    OpenGLAPI::DebugMessage m;
    m.id = id;
    m.source = source;
    m.type = type;
    m.severity = severity;
    // A negative length means the text ends at its terminator; a null message leaves the text
    // empty.
    if (message != nullptr) m.text = length >= 0 ? std::string(message, static_cast<size_t>(length)) : message;
    REPORT_ERROR("OpenGL", DiagnosticCodes::kOpenGL, "OpenGL %s (id %u): %s", DebugTypeName(type), id, m.text.c_str());
    // The hook, when set, runs after the message was logged.
    if (DebugHook()) DebugHook()(m);
}

std::string ShaderInfoLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The reported length includes the terminator, so 0 means there is no log.
    if (length <= 0) return {};
    // The extra byte keeps the text terminated even if the driver writes none.
    std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    return log.data();
}

}  // namespace

// Logs a message of the compiler or the linker and keeps it in `messages`.
static void SayOfProgram(std::vector<ProgramMessage>* messages, ProgramMessage::Stage stage, bool error,
                         const char* tag, const std::string& text) {
    // Without a list the message is only logged.
    Logger::Get().Print(error ? kLogError : kLogWarning, tag, "%s", text.c_str());
    if (messages) messages->push_back(ProgramMessage{stage, error, tag, text});
}

// Compiles one stage and attaches it to the program; 0 on failure, after
// logging the source and the compiler's log.
static GLuint CompileAndAttachShader(GLuint program, GLenum type, const std::string& source,
                                     std::vector<ProgramMessage>* messages) {
    GLuint shader = glCreateShader(type);
    const GLchar* text = source.c_str();
    const GLint length = static_cast<GLint>(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    // Only a compiled shader is attached; a failed one is deleted before returning 0.
    if (compiled == GL_TRUE) {
        glAttachShader(program, shader);
        return shader;
    }
    // The whole source goes to the log first, so the line numbers in the compiler's messages that
    // follow can be matched to it.
    LOG_INFO("CompileAndAttachShader", "\n%s", source.c_str());
    // Any stage other than vertex is reported as fragment; the layer compiles only these two.
    SayOfProgram(messages, type == GL_VERTEX_SHADER ? ProgramMessage::Stage::Vertex : ProgramMessage::Stage::Fragment,
                 true, LOG_TAG("CompileAndAttachShader"), ShaderInfoLog(shader));
    glDeleteShader(shader);
    return 0;
}

// An empty hook stops forwarding; logging goes on.
void OpenGLAPI::SetDebugMessageHook(DebugMessageHook hook) { DebugHook() = std::move(hook); }

void OpenGLAPI::InstallDebugOutput() {
    // KHR_debug is core in 4.3, the oldest version the layer works with.
    if (!GLEW_VERSION_4_3 && !GLEW_KHR_debug) return;
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(&OnDebugMessage, nullptr);
    // Only errors and high-severity messages; the driver's notes on
    // performance and shader compilation are not faults of ours.
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
    // The calls apply in order: everything off, then errors on, then high severity on, so a
    // message of either kind gets through; the shader compiler call that follows turns that source
    // off again, whatever its type or severity.
    glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_ERROR, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DEBUG_SEVERITY_HIGH, 0, nullptr, GL_TRUE);
    // Mesa also sends every line of a shader's compile log as debug output:
    // errors (type error) and warnings (type other), all of high severity,
    // with ids it numbers at run time, so there is no fixed id to filter.
    // They are the compiler's log, which CompileAndAttachShader reads and
    // logs itself on failure; a stub that does not compile is a pass that
    // fails to build, and a warning is no error of an OpenGL call.
    glDebugMessageControl(GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
    // Read back from OpenGL, so it tells whether the driver really enabled the output.
    debugOutput = glIsEnabled(GL_DEBUG_OUTPUT) == GL_TRUE;
}

// The texture caches are marked unknown first, so they hold even when construction stops early.
OpenGLAPI::OpenGLAPI() {
    for (int unit = 0; unit < kTextureUnits; ++unit) texture2D[unit] = texture2DMultisample[unit] = kUnset;
    // Makes GLEW look up entry points that a core-profile context does not advertise as
    // extensions.
    glewExperimental = GL_TRUE;
    GLenum result = glewInit();
    // GLEW also sets up GLX and reports GLEW_ERROR_NO_GLX_DISPLAY on an EGL
    // context (headless, Wayland) although every OpenGL entry point is
    // loaded; the version flags tell whether OpenGL itself is there.
    const bool loaded = result == GLEW_OK || (result == GLEW_ERROR_NO_GLX_DISPLAY && GLEW_VERSION_1_1);
    if (!loaded) {
        // Without entry points there is nothing to set up: every later call
        // of the layer fails in OpenGL, as it would without a context.
        REPORT_ERROR("OpenGLAPI::OpenGLAPI", DiagnosticCodes::kOpenGL, "Cannot initialize OpenGL.");
        return;
    }
    // GLEW's probing may leave an error behind; start clean.
    ClearErrors();
    // The table is oldest first, so the loop leaves the newest flag set: a context reporting 4.5
    // ends with "4.5".
    for (const VersionFlag& entry : kVersionFlags)
        if (*entry.flag) versionName = entry.name;
    if (versionName.empty()) {
        REPORT_ERROR("OpenGLAPI::OpenGLAPI", DiagnosticCodes::kOpenGL, "OpenGL not found at all.");
    } else {
        LOG_INFO("OpenGLAPI::OpenGLAPI", "OpenGL version %s found.", versionName.c_str());
    }
    if (!GLEW_VERSION_4_3)
        REPORT_ERROR("OpenGLAPI::OpenGLAPI", DiagnosticCodes::kOpenGL, "Sorry, OpenGL 4.3 needed at least.");
    // Below 4.3 the error is logged and available is false, but construction goes on.
    available = GLEW_VERSION_4_3;

#ifdef LUMO_GL_DEBUG
    InstallDebugOutput();
#endif
    // Anisotropy needs the extension and a renderer that is not one of Mesa's software
    // rasterizers.
    anisotropy = (GLEW_ARB_texture_filter_anisotropic || GLEW_EXT_texture_filter_anisotropic) &&
                 !IsSoftwareRasterizer(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    // glGetTextureImage, used by ReadTextureImage, exists from OpenGL 4.5 on.
    textureImageRead = GLEW_VERSION_4_5;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    // One vertex array object is made and kept bound for the layer's lifetime; a core profile
    // needs one bound for attribute setup and draws, and all attribute and element buffer state
    // lives in it.
    if (GLEW_VERSION_3_0) {
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
    }
    // Sends a known state and sets the caches to match it.
    ResetRenderState();
}

OpenGLAPI::~OpenGLAPI() {
    if (vertexArray != 0) glDeleteVertexArrays(1, &vertexArray);
}

// ---------------------------------------------------------------- state

void OpenGLAPI::ResetRenderState() {
    // Rebinds the layer's vertex array in case other code bound another.
    if (vertexArray != 0) glBindVertexArray(vertexArray);
    glDisable(GL_CULL_FACE);
    cullMode = CullMode::None;
    glDisable(GL_BLEND);
    blendMode = BlendMode::None;
    blendEnabled = false;
    glDisable(GL_DEPTH_TEST);
    depthTest = false;
    glClearColor(0, 0, 0, 1);
    // 0 is black, matching the glClearColor call above.
    clearColor = 0;
    // The depth mask has no cache; it is only ever put back to writing here.
    glDepthMask(GL_TRUE);
    // Bindings are marked unknown rather than sent, so the next bind of any name reaches OpenGL.
    readFramebuffer = drawFramebuffer = kUnset;
    arrayBuffer = elementBuffer = kUnset;
    for (int unit = 0; unit < kTextureUnits; ++unit) texture2D[unit] = texture2DMultisample[unit] = kUnset;
    activeUnit = kUnset;
    currentProgram = kUnset;
    // An empty viewport makes the next SetViewport send both the rectangle and the depth range.
    viewport.reset();
}

void OpenGLAPI::SetRenderState(const RenderState& state) {
    // The depth function is set each time the test is turned on, always to less-or-equal.
    UpdateState(depthTest, state.depthTest, [&] {
        if (state.depthTest) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
    });
    SetCullMode(state.cullMode);
    SetBlendMode(state.blendMode);
}

void OpenGLAPI::SetCullMode(CullMode mode) {
    UpdateState(cullMode, mode, [&] {
        // Any other mode, None included, turns culling off.
        if (mode == CullMode::Front || mode == CullMode::Back) {
            glEnable(GL_CULL_FACE);
            glCullFace(mode == CullMode::Front ? GL_FRONT : GL_BACK);
        } else {
            glDisable(GL_CULL_FACE);
        }
    });
}

void OpenGLAPI::SetBlendMode(BlendMode mode) {
    // blendEnabled is cached apart from the mode, so going from Additive to Alpha only changes the
    // blend function.
    UpdateState(blendMode, mode, [&] {
        if (mode == BlendMode::Additive || mode == BlendMode::Alpha) {
            UpdateState(blendEnabled, true, [] { glEnable(GL_BLEND); });
            if (mode == BlendMode::Additive)
                glBlendFunc(GL_ONE, GL_ONE);
            else
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        } else {
            UpdateState(blendEnabled, false, [] { glDisable(GL_BLEND); });
        }
    });
}

void OpenGLAPI::SetClearColor(uint32_t rgb) {
    UpdateState(clearColor, rgb, [&] {
        // E.g. 0xFF8000 gives red 1.0, green about 0.502, blue 0.
        glClearColor(static_cast<float>((rgb >> 16) & 0xFF) * kColorScale,
                     static_cast<float>((rgb >> 8) & 0xFF) * kColorScale,
                     static_cast<float>(rgb & 0xFF) * kColorScale, 1.0f);
    });
}

void OpenGLAPI::Clear(bool color, bool depth, uint32_t rgb) {
    SetClearColor(rgb);
    // With neither buffer asked for, only the clear colour is updated.
    GLbitfield mask = (color ? GL_COLOR_BUFFER_BIT : 0) | (depth ? GL_DEPTH_BUFFER_BIT : 0);
    if (mask != 0) glClear(mask);
}

void OpenGLAPI::SetViewport(int x, int y, int width, int height, float nearDepth, float farDepth) {
    const Viewport wanted{x, y, width, height, nearDepth, farDepth};
    // Only the changed half is sent: a new depth range with the same rectangle calls glDepthRangef
    // alone.
    if (viewport == wanted) return;
    if (!viewport || viewport->x != x || viewport->y != y || viewport->width != width || viewport->height != height)
        glViewport(x, y, width, height);
    if (!viewport || viewport->nearDepth != nearDepth || viewport->farDepth != farDepth)
        glDepthRangef(nearDepth, farDepth);
    viewport = wanted;
}

// ---------------------------------------------------------------- framebuffers

void OpenGLAPI::BindReadFramebuffer(uint32_t name) {
    UpdateState(readFramebuffer, name, [&] { glBindFramebuffer(GL_READ_FRAMEBUFFER, name); });
}

void OpenGLAPI::BindDrawFramebuffer(uint32_t name) {
    UpdateState(drawFramebuffer, name, [&] { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, name); });
}

void OpenGLAPI::BindFramebuffer(uint32_t name) {
    // Skipped only when both caches hold the name; otherwise one call binds both targets and both
    // caches take it.
    if (readFramebuffer == name && drawFramebuffer == name) return;
    glBindFramebuffer(GL_FRAMEBUFFER, name);
    readFramebuffer = drawFramebuffer = name;
}

uint32_t OpenGLAPI::CreateFrameBuffer(uint32_t depth, uint32_t color0, uint32_t color1, bool multisampled) {
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    // The new framebuffer is left bound for both reading and drawing.
    BindFramebuffer(name);
    const GLenum target = multisampled ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
    if (depth != 0) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, target, depth, 0);
    if (color0 != 0) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, color0, 0);
        // Static so the array outlives the call; its first entry alone serves a single colour
        // attachment.
        static const GLenum kBoth[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
        if (color1 != 0) {
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, target, color1, 0);
            glDrawBuffers(2, kBoth);
        } else {
            glDrawBuffers(1, kBoth);
        }
        // Already the read framebuffer after BindFramebuffer, so this sends nothing; glReadBuffer
        // then picks attachment 0 of it.
        BindReadFramebuffer(name);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    }
    // An incomplete framebuffer is logged, but its name is still returned.
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        REPORT_ERROR("OpenGLAPI::CreateFrameBuffer", DiagnosticCodes::kOpenGL, "Framebuffer incomplete, status: 0x%x\n",
                     status);
    return name;
}

void OpenGLAPI::BlitFramebuffer(uint32_t readName, uint32_t drawName, int srcX0, int srcY0, int srcX1,
                                int srcY1, int dstX0, int dstY0, int dstX1, int dstY1) {
    BindReadFramebuffer(readName);
    BindDrawFramebuffer(drawName);
    // Colour only, filtered linearly when the rectangles differ in size.
    glBlitFramebuffer(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, GL_COLOR_BUFFER_BIT, GL_LINEAR);
}

void OpenGLAPI::DeleteFrameBuffer(uint32_t name) {
    if (name == 0) return;
    glDeleteFramebuffers(1, &name);
    // Deleting a bound framebuffer rebinds 0, and the name may come back
    // for a new framebuffer: the cache must not keep it.
    if (readFramebuffer == name) readFramebuffer = 0;
    if (drawFramebuffer == name) drawFramebuffer = 0;
}

// ---------------------------------------------------------------- programs

ShaderProgramPtr OpenGLAPI::CreateShaderFromSource(const std::string& vertexSource, const std::string& fragmentSource,
                                                   std::vector<ProgramMessage>* messages) {
    // Counts every attempt, failed ones included.
    ++programBuilds;
    GLuint program = glCreateProgram();
    GLuint vertexShader = CompileAndAttachShader(program, GL_VERTEX_SHADER, vertexSource, messages);
    if (vertexShader == 0) {
        SayOfProgram(messages, ProgramMessage::Stage::Vertex, false, LOG_TAG("OpenGLAPI::CreateShaderFromSource"),
                     "Vertex shader compilation failed.");
        // The failed shader was already deleted by CompileAndAttachShader.
        glDeleteProgram(program);
        return nullptr;
    }
    GLuint fragmentShader = CompileAndAttachShader(program, GL_FRAGMENT_SHADER, fragmentSource, messages);
    if (fragmentShader == 0) {
        SayOfProgram(messages, ProgramMessage::Stage::Fragment, false, LOG_TAG("OpenGLAPI::CreateShaderFromSource"),
                     "Fragment shader compilation failed.");
        glDeleteProgram(program);
        glDeleteShader(vertexShader);
        return nullptr;
    }

    glLinkProgram(program);
    GLint linked = GL_FALSE, logLength = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    // A length of 1 is the terminator alone; a log on a successful link is kept as a warning.
    if (logLength > 1) {
        std::vector<char> log(static_cast<size_t>(logLength) + 1, '\0');
        glGetProgramInfoLog(program, logLength, nullptr, log.data());
        if (linked == GL_TRUE)
            SayOfProgram(messages, ProgramMessage::Stage::Link, false, LOG_TAG("OpenGLAPI::CreateShaderFromSource"),
                         std::string("Shader compiler: ") + log.data());
        else
            SayOfProgram(messages, ProgramMessage::Stage::Link, true, LOG_TAG("OpenGLAPI::CreateShaderFromSource"),
                         std::string("Can't link shader: ") + log.data());
    }
    if (linked != GL_TRUE) {
        glDeleteProgram(program);
        glDeleteShader(vertexShader);
        glDeleteShader(fragmentShader);
        return nullptr;
    }

    // The program and both shaders now belong to the result; DeleteProgram releases them.
    auto result = std::make_shared<ShaderProgram>();
    result->program = program;
    result->vertexShader = vertexShader;
    result->fragmentShader = fragmentShader;

    // The "Uniforms" block: its members in the order OpenGL lists them.
    GLuint blockIndex = glGetUniformBlockIndex(program, kUniformBlockName);
    if (blockIndex != GL_INVALID_INDEX) {
        const GLenum countProps[] = {GL_NUM_ACTIVE_VARIABLES, GL_BUFFER_DATA_SIZE};
        GLint counts[2] = {0, 0};
        // Asks for the number of members and the block's byte size in one query.
        glGetProgramResourceiv(program, GL_UNIFORM_BLOCK, blockIndex, 2, countProps, 2, nullptr, counts);
        result->blockSize = counts[1];
        // A negative count is treated as none.
        std::vector<GLint> members(static_cast<size_t>(counts[0] > 0 ? counts[0] : 0));
        if (!members.empty()) {
            const GLenum listProp = GL_ACTIVE_VARIABLES;
            glGetProgramResourceiv(program, GL_UNIFORM_BLOCK, blockIndex, 1, &listProp,
                                   static_cast<GLsizei>(members.size()), nullptr, members.data());
        }
        for (GLint member : members) {
            const GLenum props[] = {GL_NAME_LENGTH, GL_TYPE, GL_LOCATION, GL_OFFSET};
            GLint values[4] = {0, 0, 0, 0};
            glGetProgramResourceiv(program, GL_UNIFORM, static_cast<GLuint>(member), 4, props, 4, nullptr, values);
            // The reported length includes the terminator; one more byte is kept spare.
            std::vector<char> name(static_cast<size_t>(values[0] > 0 ? values[0] : 0) + 1, '\0');
            glGetProgramResourceName(program, GL_UNIFORM, static_cast<GLuint>(member),
                                     static_cast<GLsizei>(name.size()), nullptr, name.data());
            // Each block member keeps its name, value type and byte offset within the block.
            result->uniforms.push_back({name.data(), UniformValueType(static_cast<GLenum>(values[1])), values[3]});
        }
        // Binding point 0, the one UseProgram attaches the uniform buffer to.
        glUniformBlockBinding(program, blockIndex, 0);
    }

    // Samplers, in uniform index order.
    GLint uniformCount = 0, uniformMaxLength = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniformCount);
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &uniformMaxLength);
    std::vector<char> nameBuffer;
    for (GLint i = 0; i < uniformCount; ++i) {
        nameBuffer.assign(static_cast<size_t>(uniformMaxLength > 0 ? uniformMaxLength : 0) + 1, '\0');
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), static_cast<GLsizei>(nameBuffer.size()), nullptr,
                           &size, &type, nameBuffer.data());
        // Only these three sampler types are kept; their locations serve glUniform1i in
        // BindTexture.
        if (type == GL_SAMPLER_2D || type == GL_SAMPLER_2D_SHADOW || type == GL_SAMPLER_2D_MULTISAMPLE)
            result->samplers.push_back({nameBuffer.data(), glGetUniformLocation(program, nameBuffer.data())});
    }

    // Vertex attributes, in attribute index order; built-ins have no location.
    GLint attributeCount = 0, attributeMaxLength = 0;
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &attributeCount);
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &attributeMaxLength);
    for (GLint i = 0; i < attributeCount; ++i) {
        nameBuffer.assign(static_cast<size_t>(attributeMaxLength > 0 ? attributeMaxLength : 0) + 1, '\0');
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(program, static_cast<GLuint>(i), static_cast<GLsizei>(nameBuffer.size()), nullptr,
                          &size, &type, nameBuffer.data());
        GLint location = glGetAttribLocation(program, nameBuffer.data());
        // Built-in inputs have location −1 and are left out.
        if (location < 0) continue;
        ValueType valueType = UniformValueType(type);
        // A matrix attribute is kept with type kNone, which EnableVertexAttribute refuses.
        if (valueType == kMatrix) valueType = kNone;
        std::string name = nameBuffer.data();
        VertexAttribute index = VertexAttribute::Unrecognized;
        for (int k = 0; k < kVertexAttributeCount; ++k)
            if (name == kAttributeNames[k]) index = static_cast<VertexAttribute>(k);
        // An unrecognized name is logged but still listed, with the Unrecognized index.
        if (index == VertexAttribute::Unrecognized)
            REPORT_ERROR("OpenGLAPI::CreateShaderFromSource", DiagnosticCodes::kShaderCompile,
                         "Unrecognized vertex attribute name: %s", name.c_str());
        result->attributes.push_back({name, valueType, location, index});
    }

    // The uniform buffer gets blockSize bytes without data; UseProgram fills it before each draw.
    glGenBuffers(1, &result->uniformBuffer);
    glBindBuffer(GL_UNIFORM_BUFFER, result->uniformBuffer);
    glBufferData(GL_UNIFORM_BUFFER, result->blockSize, nullptr, GL_DYNAMIC_DRAW);
    return result;
}

void OpenGLAPI::UseProgram(const ShaderProgram& program, const void* blockData) {
    // Only the program switch is cached; the block data is sent on every call.
    UpdateState(currentProgram, program.program, [&] { glUseProgram(program.program); });
    glBindBuffer(GL_UNIFORM_BUFFER, program.uniformBuffer);
    // A fresh data store every draw, so the driver never waits for the
    // previous draw to finish reading the old one.
    glBufferData(GL_UNIFORM_BUFFER, program.blockSize, blockData, GL_DYNAMIC_DRAW);
    // Attaches the buffer to binding point 0, where the program's block reads.
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, program.uniformBuffer);
}

void OpenGLAPI::DeleteProgram(const ShaderProgram& program) {
    if (program.program != 0) {
        // A current program is only flagged for deletion and keeps its name
        // until another program is made current.
        if (currentProgram == program.program) {
            // Unbinding first lets the deletion take effect at once, and the cache no longer names
            // a program that is gone.
            glUseProgram(0);
            currentProgram = 0;
        }
        glDeleteProgram(program.program);
    }
    // The program held the shaders; deleting it detached them.
    if (program.vertexShader != 0) glDeleteShader(program.vertexShader);
    if (program.fragmentShader != 0) glDeleteShader(program.fragmentShader);
    // The uniform buffer was made with the program, so it goes with it.
    DeleteBuffer(program.uniformBuffer);
}

void OpenGLAPI::ActivateUnit(uint32_t unit) {
    // Unit 3 selects GL_TEXTURE0 + 3.
    UpdateState(activeUnit, unit, [&] { glActiveTexture(GL_TEXTURE0 + unit); });
}

void OpenGLAPI::BindUnitTexture(bool multisampled, uint32_t unit, uint32_t name) {
    // Each unit has one cache per target, since a unit holds a 2D and a multisample texture at the
    // same time.
    if (multisampled)
        UpdateState(texture2DMultisample[unit], name, [&] { glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, name); });
    else
        UpdateState(texture2D[unit], name, [&] { glBindTexture(GL_TEXTURE_2D, name); });
}

void OpenGLAPI::BindTexture(const ShaderProgram::Sampler& sampler, uint32_t texture, int unit, bool multisampled) {
    // Checked before the unit indexes the per-unit caches.
    if (unit < 0 || unit >= kTextureUnits) {
        REPORT_ERROR("OpenGLAPI::BindTexture", DiagnosticCodes::kInternal, "Texture unit %d out of range (0 to %d)",
                     unit, kTextureUnits - 1);
        return;
    }
    ActivateUnit(static_cast<uint32_t>(unit));
    BindUnitTexture(multisampled, static_cast<uint32_t>(unit), texture);
    // glUniform1i acts on the program in use, so UseProgram has to come first.
    glUniform1i(sampler.location, unit);
}

// ---------------------------------------------------------------- textures

uint32_t OpenGLAPI::CreateTexture(int width, int height, int format, bool multisampled, bool repeat, bool mipmaps) {
    PixelFormat pixel{};
    if (!PixelFormatOf(format, pixel)) {
        REPORT_ERROR("OpenGLAPI::CreateTexture", DiagnosticCodes::kInternal, "Unknown texture format code %d", format);
        return 0;
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    // Made on unit 0: a multisample texture is unbound again, a 2D texture stays bound there.
    ActivateUnit(0);
    if (multisampled) {
        BindUnitTexture(true, 0, name);
        // One sample, without fixed sample locations.
        glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 1, static_cast<GLenum>(pixel.internalFormat), width,
                                height, GL_FALSE);
        BindUnitTexture(true, 0, 0);
        return name;
    }
    BindUnitTexture(false, 0, name);
    // Depth textures are sampled without filtering.
    if (format == kTextureDepth32F) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        if (mipmaps && anisotropy) glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, kMaxAnisotropy);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    // Allocates storage without data; with mipmaps the levels are generated from the empty image.
    UploadTexture(width, height, format, nullptr, mipmaps);
    return name;
}

void OpenGLAPI::UploadTexture(int width, int height, int format, const void* data, bool mipmaps) {
    PixelFormat pixel{};
    if (!PixelFormatOf(format, pixel)) {
        REPORT_ERROR("OpenGLAPI::UploadTexture", DiagnosticCodes::kInternal, "Unknown texture format code %d", format);
        return;
    }
    glTexImage2D(GL_TEXTURE_2D, 0, pixel.internalFormat, width, height, 0, pixel.format, pixel.type, data);
    if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
}

void OpenGLAPI::UpdateTexture(uint32_t texture, int width, int height, int format, const void* data) {
    // Uses the active unit, unit 0 when none is known, and replaces the 2D texture bound there;
    // mipmaps are always regenerated.
    if (activeUnit == kUnset) ActivateUnit(0);
    BindUnitTexture(false, activeUnit, texture);
    UploadTexture(width, height, format, data, true);
}

void OpenGLAPI::DeleteTexture(uint32_t name) {
    if (name == 0) return;
    glDeleteTextures(1, &name);
    // Deleting a bound texture rebinds 0 on every unit that held it.
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        if (texture2D[unit] == name) texture2D[unit] = 0;
        if (texture2DMultisample[unit] == name) texture2DMultisample[unit] = 0;
    }
}

// ---------------------------------------------------------------- buffers

void OpenGLAPI::BindBuffer(uint32_t target, uint32_t& cache, uint32_t name) {
    UpdateState(cache, name, [&] { glBindBuffer(target, name); });
}

uint32_t OpenGLAPI::CreateVertexBuffer(uint32_t size) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    BindBuffer(GL_ARRAY_BUFFER, arrayBuffer, name);
    // Storage only; the contents arrive through MapVertexBuffer.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size), nullptr, GL_STATIC_DRAW);
    return name;
}

uint32_t OpenGLAPI::CreateIndexBuffer(uint32_t size) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    BindBuffer(GL_ELEMENT_ARRAY_BUFFER, elementBuffer, name);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(size), nullptr, GL_STATIC_DRAW);
    return name;
}

void* OpenGLAPI::MapVertexBuffer(uint32_t name) {
    BindBuffer(GL_ARRAY_BUFFER, arrayBuffer, name);
    // Write-only mapping of the whole buffer; the pointer is good until UnmapVertexBuffer.
    return glMapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY);
}

void* OpenGLAPI::MapIndexBuffer(uint32_t name) {
    BindBuffer(GL_ELEMENT_ARRAY_BUFFER, elementBuffer, name);
    return glMapBuffer(GL_ELEMENT_ARRAY_BUFFER, GL_WRITE_ONLY);
}

void OpenGLAPI::UnmapVertexBuffer() { glUnmapBuffer(GL_ARRAY_BUFFER); }

void OpenGLAPI::UnmapIndexBuffer() { glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER); }

// Cleared from the caches for the same reason as deleted framebuffers.
void OpenGLAPI::DeleteBuffer(uint32_t name) {
    if (name == 0) return;
    glDeleteBuffers(1, &name);
    if (arrayBuffer == name) arrayBuffer = 0;
    if (elementBuffer == name) elementBuffer = 0;
}

void OpenGLAPI::BindVertexBuffer(uint32_t name) { BindBuffer(GL_ARRAY_BUFFER, arrayBuffer, name); }

void OpenGLAPI::EnableVertexAttribute(int location, ValueType valueType, uint32_t offset, uint32_t stride) {
    // Only float scalars and vectors are fed; any other type is logged and the attribute left as
    // it was.
    if (valueType != kFloat && valueType != kVec2 && valueType != kVec3 && valueType != kVec4) {
        REPORT_ERROR("OpenGLAPI::EnableVertexAttribute", DiagnosticCodes::kInternal, "Unhandled vertex attribute type");
        return;
    }
    glEnableVertexAttribArray(static_cast<GLuint>(location));
    // The offset is passed as a pointer into the array buffer bound now, which the attribute
    // keeps, so the vertex buffer has to be bound first.
    glVertexAttribPointer(static_cast<GLuint>(location), FloatCount(valueType), GL_FLOAT, GL_FALSE,
                          static_cast<GLsizei>(stride), reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
}

void OpenGLAPI::DisableVertexAttribute(int location) {
    if (location >= 0) glDisableVertexAttribArray(static_cast<GLuint>(location));
}

void OpenGLAPI::Draw(uint32_t indexBuffer, uint32_t count, DrawPrimitive primitive, uint32_t instances) {
    // Triangles unless the primitive says otherwise.
    GLenum mode = GL_TRIANGLES;
    switch (primitive) {
        case DrawPrimitive::Triangles: mode = GL_TRIANGLES; break;
        case DrawPrimitive::Lines: mode = GL_LINES; break;
        case DrawPrimitive::LineStrip: mode = GL_LINE_STRIP; break;
        case DrawPrimitive::Points: mode = GL_POINTS; break;
    }
    // Running totals; FrameProfiler reads their differences across a span.
    ++drawCalls;
    drawnInstances += instances;
    if (indexBuffer != 0) {
        BindBuffer(GL_ELEMENT_ARRAY_BUFFER, elementBuffer, indexBuffer);
        // Element buffer binding is state of the single vertex array, so the cache stays valid;
        // indices are 32-bit, read from the buffer's start.
        glDrawElementsInstanced(mode, static_cast<GLsizei>(count), GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(instances));
    } else {
        glDrawArraysInstanced(mode, 0, static_cast<GLsizei>(count), static_cast<GLsizei>(instances));
    }
}

// ---------------------------------------------------------------- read-back

uint32_t OpenGLAPI::ReadTextureImage(uint32_t texture, size_t byteSize, void* pixels) {
    // Clearing first makes the returned code speak of this read alone; GL_NO_ERROR means success.
    ClearErrors();
    // Passing byteSize lets OpenGL report an error instead of writing past the buffer.
    glGetTextureImage(texture, 0, GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(byteSize), pixels);
    return glGetError();
}

uint32_t OpenGLAPI::ReadFramebufferPixels(uint32_t framebuffer, int width, int height, void* pixels) {
    ClearErrors();
    BindReadFramebuffer(framebuffer);
    // Reads from the bottom-left corner, out of the read buffer set when the framebuffer was made.
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    return glGetError();
}

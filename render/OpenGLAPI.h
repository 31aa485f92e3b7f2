// The OpenGL access layer: the one place that talks to OpenGL.
//
// It loads the entry points (GLEW) and checks the version, compiles and
// links programs and reflects their "Uniforms" block, samplers and vertex
// attributes, creates framebuffers, textures and buffers, and keeps a cache
// of the state it has set (bindings, depth test, culling, blending, clear
// colour, current program, viewport) so that redundant state changes never
// reach the driver. It does not create the context (platform/ does) and owns
// none of the objects it makes: programs belong to their ShaderProgram,
// textures to their Texture record, buffers to their MeshBuffer, framebuffers
// to RenderTargets.
//
// One instance per process, reached through TheOpenGLAPI (made and destroyed by the
// engine start-up, startup/EngineStartup.h).
// Everything assumes that no other code changes OpenGL state behind its back;
// what the layer itself changes as a side effect (deleting a bound object) it
// takes out of its cache, and ResetRenderState forgets what it cannot know.
//
// In debug and sanitizer builds (LUMO_GL_DEBUG) it installs OpenGL's debug
// output when the context offers it: every error OpenGL reports, and every
// message of high severity, is logged as an error with OpenGL's text at the
// call that caused it, and handed to the debug-message hook.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "render/RenderState.h"
#include "render/ShaderProgram.h"

// What the compiler or the linker said of a program being built: the lines
// the log gets for it, kept for whoever builds the program (a pass places
// them at its stubs' lines).
struct ProgramMessage {
    enum class Stage { Vertex, Fragment, Link };
    Stage stage = Stage::Link;
    bool error = true;     // false: a warning
    const char* tag = "";  // the log's tag for it
    std::string text;      // the compiler's or the linker's words
};

class OpenGLAPI {
public:
    static constexpr int kTextureUnits = 48;
    // Marks a cache entry whose OpenGL state is unknown: the next request is sent.
    static constexpr uint32_t kUnset = 0xFFFFFFFFu;

    // Loads the entry points, logs the version, sets the initial state.
    // Needs a current context; failures are logged and construction goes on.
    OpenGLAPI();
    ~OpenGLAPI();
    OpenGLAPI(const OpenGLAPI&) = delete;
    OpenGLAPI& operator=(const OpenGLAPI&) = delete;

    // True when the entry points are loaded and the context is 4.3 or later.
    bool IsAvailable() const { return available; }
    // "4.5" etc.: the highest version the context supports, empty if none.
    const std::string& GetVersionName() const { return versionName; }
    int GetMaxTextureSize() const { return maxTextureSize; }
    // True when the debug-output callback is installed on this context.
    bool HasDebugOutput() const { return debugOutput; }

    // A message of OpenGL's debug output that the layer reports (an error or
    // a high-severity message). The hook runs inside the OpenGL call that
    // caused it, after the message is logged; one hook per process (tests
    // install one that fails the running test), empty for none.
    struct DebugMessage {
        uint32_t id = 0;
        uint32_t source = 0;    // GL_DEBUG_SOURCE_*
        uint32_t type = 0;      // GL_DEBUG_TYPE_*
        uint32_t severity = 0;  // GL_DEBUG_SEVERITY_*
        std::string text;
    };
    using DebugMessageHook = std::function<void(const DebugMessage&)>;
    static void SetDebugMessageHook(DebugMessageHook hook);

    // State. ResetRenderState sets the fixed-function state to the layer's
    // defaults and marks every cached binding, the program and the viewport
    // unknown; call it when other code may have changed OpenGL state.
    void ResetRenderState();
    void SetRenderState(const RenderState& state);
    void SetCullMode(CullMode mode);
    void SetBlendMode(BlendMode mode);
    void SetClearColor(uint32_t rgb);
    void Clear(bool color, bool depth, uint32_t rgb);
    void SetViewport(int x, int y, int width, int height, float nearDepth, float farDepth);

    // Framebuffers. A texture name of 0 means no such attachment.
    uint32_t CreateFrameBuffer(uint32_t depth, uint32_t color0, uint32_t color1, bool multisampled);
    void BindFramebuffer(uint32_t name);
    void BlitFramebuffer(uint32_t readFramebuffer, uint32_t drawFramebuffer, int srcX0, int srcY0,
                         int srcX1, int srcY1, int dstX0, int dstY0, int dstX1, int dstY1);
    void DeleteFrameBuffer(uint32_t name);

    // Programs. Empty on failure (logged). The compiler's and the linker's
    // messages also go to `messages` when it is given.
    ShaderProgramPtr CreateShaderFromSource(const std::string& vertexSource, const std::string& fragmentSource,
                                            std::vector<ProgramMessage>* messages = nullptr);
    // How many programs this layer has tried to build (compile and link),
    // successful or not: a frame loop that builds every program before its
    // first frame sees this number stand still while it plays.
    uint64_t ProgramBuilds() const { return programBuilds; }
    // Makes the program current and uploads blockSize bytes of block data.
    void UseProgram(const ShaderProgram& program, const void* blockData);
    // Deletes the program, its shaders and its uniform buffer (what
    // ~ShaderProgram does). A current program is unbound first, so that it is
    // really deleted and its name, free for a new program, leaves the cache.
    void DeleteProgram(const ShaderProgram& program);
    // Binds a texture to a unit and points the sampler at it; the program
    // must be current.
    void BindTexture(const ShaderProgram::Sampler& sampler, uint32_t texture, int unit, bool multisampled);

    // Textures. CreateTexture leaves unit 0 active and the texture bound there.
    uint32_t CreateTexture(int width, int height, int format, bool multisampled, bool repeat, bool mipmaps);
    // Level 0 of the texture bound to GL_TEXTURE_2D on the active unit. `data`
    // (or null) must hold width × height × BytesPerPixel(format) bytes.
    void UploadTexture(int width, int height, int format, const void* data, bool mipmaps);
    void UpdateTexture(uint32_t texture, int width, int height, int format, const void* data);
    void DeleteTexture(uint32_t name);

    // Buffers and drawing.
    uint32_t CreateVertexBuffer(uint32_t size);
    uint32_t CreateIndexBuffer(uint32_t size);
    void* MapVertexBuffer(uint32_t name);
    void* MapIndexBuffer(uint32_t name);
    void UnmapVertexBuffer();
    void UnmapIndexBuffer();
    void DeleteBuffer(uint32_t name);
    void BindVertexBuffer(uint32_t name);
    void EnableVertexAttribute(int location, ValueType valueType, uint32_t offset, uint32_t stride);
    void DisableVertexAttribute(int location);
    void Draw(uint32_t indexBuffer, uint32_t count, DrawPrimitive primitive, uint32_t instances);
    // Draw calls and the instances they drew since the layer was made: what
    // the profiler counts for a span beside its time.
    uint64_t DrawCalls() const { return drawCalls; }
    uint64_t DrawnInstances() const { return drawnInstances; }

    // Read-back, as 4-byte pixels in blue, green, red, alpha order, bottom
    // row first. Each returns OpenGL's error code, 0 when the read succeeded
    // (errors left by earlier calls are cleared first).
    // True on OpenGL 4.5 and later, which ReadTextureImage needs.
    bool CanReadTextureImage() const { return textureImageRead; }
    // Level 0 of a whole texture into byteSize bytes.
    uint32_t ReadTextureImage(uint32_t texture, size_t byteSize, void* pixels);
    // The lower-left width × height pixels of a framebuffer's read buffer.
    uint32_t ReadFramebufferPixels(uint32_t framebuffer, int width, int height, void* pixels);

    // What the cache believes (kUnset when unknown); for diagnostics and tests.
    uint32_t CachedReadFramebuffer() const { return readFramebuffer; }
    uint32_t CachedDrawFramebuffer() const { return drawFramebuffer; }
    uint32_t CachedArrayBuffer() const { return arrayBuffer; }
    uint32_t CachedElementBuffer() const { return elementBuffer; }
    uint32_t CachedTexture2D(int unit) const { return texture2D[unit]; }
    uint32_t CachedActiveUnit() const { return activeUnit; }
    uint32_t CachedProgram() const { return currentProgram; }

private:
    uint64_t programBuilds = 0;

    struct Viewport {
        int x = 0, y = 0, width = 0, height = 0;
        float nearDepth = 0.0f, farDepth = 1.0f;
        bool operator==(const Viewport&) const = default;
    };

    void BindBuffer(uint32_t target, uint32_t& cache, uint32_t name);
    void ActivateUnit(uint32_t unit);
    void BindUnitTexture(bool multisampled, uint32_t unit, uint32_t name);
    void BindReadFramebuffer(uint32_t name);
    void BindDrawFramebuffer(uint32_t name);
    void InstallDebugOutput();

    // Binding caches. OpenGL has only a read and a draw binding: binding
    // GL_FRAMEBUFFER sets both, so it updates both caches.
    uint32_t readFramebuffer = kUnset;
    uint32_t drawFramebuffer = kUnset;
    uint32_t arrayBuffer = kUnset;
    uint32_t elementBuffer = kUnset;
    uint32_t texture2D[kTextureUnits];
    uint32_t texture2DMultisample[kTextureUnits];
    uint32_t activeUnit = kUnset;
    uint32_t currentProgram = kUnset;
    std::optional<Viewport> viewport;  // empty when unknown
    bool depthTest = false;
    CullMode cullMode = CullMode::None;
    BlendMode blendMode = BlendMode::None;
    bool blendEnabled = false;
    uint32_t clearColor = 0;
    uint64_t drawCalls = 0;
    uint64_t drawnInstances = 0;

    // The core profile draws only with a vertex array object bound; the
    // engine uses one for everything, bound for the layer's whole life.
    uint32_t vertexArray = 0;
    bool available = false;
    bool anisotropy = false;
    bool textureImageRead = false;
    bool debugOutput = false;
    int maxTextureSize = 0;
    std::string versionName;
};

// The process-wide instance; null before the engine starts and after it stops.
extern OpenGLAPI* TheOpenGLAPI;

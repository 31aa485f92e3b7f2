// The engine's process-wide instances and their lifecycle.
//
// Every module reaches these objects through one global pointer each, null
// before EngineStartup and after EngineShutdown:
//   TheOpenGLAPI            the OpenGL access layer (render/OpenGLAPI.h)
//   TheVertexFormatRegistry vertex formats and mesh buffers (render/VertexFormat.h)
//   TheStubLibrary          the shader stubs read from kStubFolder (shaders/StubLibrary.h)
//   TheBuiltinPasses        the shadow pass and post-processing (render/BuiltinPasses.h)
//
// EngineStartup needs a current OpenGL context (platform/Window.h makes one).
// Documents must be released before EngineShutdown: their nodes free buffers,
// programs and textures through these instances.
#pragma once

class OpenGLAPI;
class VertexFormatRegistry;
class StubLibrary;
class BuiltinPasses;

extern OpenGLAPI* TheOpenGLAPI;
extern VertexFormatRegistry* TheVertexFormatRegistry;
extern StubLibrary* TheStubLibrary;
extern BuiltinPasses* TheBuiltinPasses;

// Where the shader stub library is read from.
constexpr const char* kStubFolder = "engine/main/";

// Creates the OpenGL layer, then the vertex-format registry, then the empty
// stub library, then fires the start-up event. Returns true; OpenGL
// problems are logged by the layer (TheOpenGLAPI->IsAvailable() tells).
bool EngineStartup();
// Creates the built-in passes; call after LoadStubFolder (shaders/StubLibrary.h),
// since they take their stubs from the library. A second call does nothing.
void CreateBuiltinPasses();
// Destroys the instances in reverse dependency order: built-in passes, stub
// library, vertex-format registry, OpenGL layer.
void EngineShutdown();

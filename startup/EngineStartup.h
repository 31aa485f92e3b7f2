// The engine's start-up and shut-down: makes and destroys the process-wide
// instances that each layer declares beside its class, in dependency order:
//   TheOpenGLAPI            the OpenGL access layer (render/OpenGLAPI.h)
//   TheVertexFormatRegistry vertex formats and mesh buffers (render/VertexFormat.h)
//   TheStubLibrary          the shader stubs read from kStubFolder (shaders/StubLibrary.h)
//   TheBuiltinPasses        the shadow pass and post-processing (frame/BuiltinPasses.h)
// and registers every layer's node classes with the registry.
//
// EngineStartup needs a current OpenGL context (platform/Window.h makes one).
// Documents must be released before EngineShutdown: their nodes free buffers,
// programs and textures through these instances.
#pragma once

// Registers the node classes of every layer (graph, animation, scene,
// shaders, timeline) with NodeRegistry::Get(). Loading a document needs it,
// an OpenGL context does not; EngineStartup calls it too. Calling it again
// does nothing.
void RegisterNodeClasses();

// Registers the node classes, creates the OpenGL layer, then the
// vertex-format registry, then the empty stub library, then fires the
// start-up event. Always returns true: nothing here fails, and a context
// without the OpenGL the engine needs is logged by the OpenGL layer, which
// TheOpenGLAPI->IsAvailable() tells afterwards; check that, not the result.
bool EngineStartup();
// Creates the built-in passes; call after LoadStubFolder (shaders/StubLibrary.h),
// since they take their stubs from the library. A second call does nothing.
void CreateBuiltinPasses();
// Destroys the instances in reverse dependency order: built-in passes, stub
// library, vertex-format registry, OpenGL layer.
void EngineShutdown();

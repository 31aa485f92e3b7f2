/*
 * Owns the engine's global instances: EngineStartup creates the OpenGL layer, vertex-format
 * registry and stub library and fires the start-up event; CreateBuiltinPasses adds the built-in
 * passes later; EngineShutdown deletes all four in reverse and nulls each pointer.
 */
#include "core/EngineContext.h"

#include "core/EngineEvents.h"
#include "core/Logger.h"
// The engine context is the one place in core that knows the instances it
// creates; everything else in core stays below the other modules.
#include "render/BuiltinPasses.h"
#include "render/OpenGLAPI.h"
#include "render/VertexFormat.h"
#include "shaders/StubLibrary.h"

OpenGLAPI* TheOpenGLAPI = nullptr;
VertexFormatRegistry* TheVertexFormatRegistry = nullptr;
StubLibrary* TheStubLibrary = nullptr;
BuiltinPasses* TheBuiltinPasses = nullptr;

bool EngineStartup() {
    // A non-null OpenGL layer marks a running engine, so a second start-up only warns, without
    // re-creating instances or firing the event again.
    if (TheOpenGLAPI != nullptr) {
        LOG_WARNING("EngineStartup", "The engine is already running.");
        return true;
    }
    TheOpenGLAPI = new OpenGLAPI();
    TheVertexFormatRegistry = new VertexFormatRegistry();
    TheStubLibrary = new StubLibrary();
    StartupEvent().Fire();
    return true;
}

void CreateBuiltinPasses() {
    if (TheBuiltinPasses != nullptr) return;
    if (TheStubLibrary == nullptr) {
        LOG_ERROR("CreateBuiltinPasses", "The engine is not started: no built-in passes.");
        return;
    }
    TheBuiltinPasses = new BuiltinPasses();
}

void EngineShutdown() {
    // Deleting a null pointer does nothing, so shutdown also works when the passes were never
    // created or start-up never ran.
    delete TheBuiltinPasses;
    TheBuiltinPasses = nullptr;
    delete TheStubLibrary;
    TheStubLibrary = nullptr;
    delete TheVertexFormatRegistry;
    TheVertexFormatRegistry = nullptr;
    delete TheOpenGLAPI;
    TheOpenGLAPI = nullptr;
}

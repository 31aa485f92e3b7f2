#include "core/EngineContext.h"

#include "core/EngineEvents.h"
#include "core/Logger.h"
// The engine context is the one place in core that knows the instances it
// creates; everything else in core stays below the other modules.
#include "render/OpenGLAPI.h"
#include "render/VertexFormat.h"

OpenGLAPI* TheOpenGLAPI = nullptr;
VertexFormatRegistry* TheVertexFormatRegistry = nullptr;

bool EngineStartup() {
    if (TheOpenGLAPI != nullptr) {
        LOG_WARNING("EngineStartup", "The engine is already running.");
        return true;
    }
    TheOpenGLAPI = new OpenGLAPI();
    TheVertexFormatRegistry = new VertexFormatRegistry();
    // The empty StubLibrary is created here, third.
    StartupEvent().Fire();
    return true;
}

void EngineShutdown() {
    // 1. The BuiltinPasses (made by CreateBuiltinPasses) are destroyed here.
    // 2. The StubLibrary is destroyed here.
    delete TheVertexFormatRegistry;
    TheVertexFormatRegistry = nullptr;
    delete TheOpenGLAPI;
    TheOpenGLAPI = nullptr;
}

/*
 * Creates and destroys the engine's process-wide instances in dependency order, and registers
 * every layer's node classes. EngineStartup uses a non-null TheOpenGLAPI as its already-running
 * mark. CreateBuiltinPasses refuses to run without the stub library. EngineShutdown deletes the
 * instances in reverse order and nulls each pointer, so EngineStartup can create them again.
 */
#include "startup/EngineStartup.h"

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/EngineEvents.h"
#include "core/Logger.h"
#include "frame/BuiltinPasses.h"
#include "graph/NodeRegistry.h"
#include "nodes/animation/AnimationNodes.h"
#include "nodes/scene/SceneNodes.h"
#include "render/OpenGLAPI.h"
#include "render/VertexFormat.h"
#include "shaders/ShaderNodes.h"
#include "shaders/StubLibrary.h"
#include "timeline/TimelineNodes.h"

void RegisterNodeClasses() {
    NodeRegistry& registry = NodeRegistry::Get();
    RegisterGraphNodes(registry);
    RegisterAnimationNodes(registry);
    RegisterSceneNodes(registry);
    RegisterShaderNodes(registry);
    RegisterTimelineNodes(registry);
}

bool EngineStartup() {
    if (TheOpenGLAPI != nullptr) {
        REPORT_WARNING("EngineStartup", DiagnosticCodes::kInternalWarning, "The engine is already running.");
        // A repeated start leaves every existing instance as it is and still reports success.
        return true;
    }
    RegisterNodeClasses();
    TheOpenGLAPI = new OpenGLAPI();
    TheVertexFormatRegistry = new VertexFormatRegistry();
    TheStubLibrary = new StubLibrary();
    // Fired after every instance exists, so handlers can use them.
    StartupEvent().Fire();
    return true;
}

void CreateBuiltinPasses() {
    if (TheBuiltinPasses != nullptr) return;
    if (TheStubLibrary == nullptr) {
        REPORT_ERROR("CreateBuiltinPasses", DiagnosticCodes::kInternal,
                     "The engine is not started: no built-in passes.");
        return;
    }
    TheBuiltinPasses = new BuiltinPasses();
}

void EngineShutdown() {
    // delete on a null pointer does nothing, so shutting down before start-up, or twice, only
    // resets pointers; the passes go before the library they take their stubs from.
    delete TheBuiltinPasses;
    TheBuiltinPasses = nullptr;
    delete TheStubLibrary;
    TheStubLibrary = nullptr;
    delete TheVertexFormatRegistry;
    TheVertexFormatRegistry = nullptr;
    delete TheOpenGLAPI;
    TheOpenGLAPI = nullptr;
}

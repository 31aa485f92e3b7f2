// The sample production (demo/demo.lumo) loaded and prepared on a headless
// context as the player plays it, for the benchmarks that play its frames.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/System.h"
#include "frame/RenderTargets.h"
#include "loader/JSONDeserializer.h"
#include "platform/Window.h"
#include "render/OpenGLAPI.h"
#include "shaders/StubLibrary.h"
#include "startup/EngineStartup.h"
#include "timeline/MovieNode.h"
#include "timeline/Playback.h"

// Owns a headless window, render targets and the sample document as loaded for playback. Every
// early return in the constructor leaves ready false, so check ready before calling Frame.
struct SampleProduction {
    std::unique_ptr<Platform::Window> window;
    std::unique_ptr<RenderTargets> targets;
    std::shared_ptr<Document> document;
    std::shared_ptr<MovieNode> movie;
    // Stays at the default when the document has no PropertiesNode in its properties slot.
    float bpm = PropertiesNode::kDefaultBpm;
    bool ready = false;

    // Each step needs the one before: a missing window, OpenGL, file text or document stops the
    // setup there. `size` and `video` go to RenderTargets.
    SampleProduction(Vec2 size, bool video) {
        if (Platform::HasNoDisplay()) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        window = Platform::Window::Create(Platform::WindowMode::Headless);
        if (!window) return;
        EngineStartup();
        if (!TheOpenGLAPI->IsAvailable()) return;
        TheOpenGLAPI->ResetRenderState();
        LoadStubFolder(std::string(LUMO_SOURCE_DIR) + "/engine/main/");
        CreateBuiltinPasses();
        targets = std::make_unique<RenderTargets>(size, video);
        std::optional<std::string> text = System::ReadFile(std::string(LUMO_SOURCE_DIR) + "/demo/demo.lumo");
        if (!text) return;
        document = LoadDocument(text->c_str());
        if (!document) return;
        std::vector<NodePtr> nodes;
        PrepareForPlayback(*document, nodes);
        movie = std::dynamic_pointer_cast<MovieNode>(document->movie.GetNode());
        if (auto properties = std::dynamic_pointer_cast<PropertiesNode>(document->properties.GetNode()))
            bpm = properties->bpm.Get();
        // Only a MovieNode in the document's movie slot makes the production playable.
        ready = movie != nullptr;
    }
    // The movie, document and targets are released before EngineShutdown, which runs only when
    // TheOpenGLAPI is set.
    ~SampleProduction() {
        movie.reset();
        document.reset();
        targets.reset();
        if (TheOpenGLAPI) EngineShutdown();
    }
    SampleProduction(const SampleProduction&) = delete;
    SampleProduction& operator=(const SampleProduction&) = delete;

    // One frame as the player's loop shows it; `wait` waits for the GPU.
    void Frame(float t, bool wait) {
        // Dereferences movie and targets unchecked, so it needs ready to be true.
        RenderMovieFrame(*movie, *targets, t);
        targets->Present();
        if (wait) window->SwapBuffers();
    }
};

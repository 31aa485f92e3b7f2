#include "tools/HeadlessEngine.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "startup/EngineStartup.h"
#include "platform/Window.h"
#include "render/OpenGLAPI.h"
#include "shaders/StubLibrary.h"

namespace {
std::string ChooseStubFolder(const std::string& fallback) {
    std::error_code error;
    if (std::filesystem::is_directory(kStubFolder, error)) return kStubFolder;
    if (!fallback.empty() && std::filesystem::is_directory(fallback, error)) {
        return fallback.back() == '/' ? fallback : fallback + "/";
    }
    return std::string();
}
}  // namespace

HeadlessEngine::HeadlessEngine(const std::string& stubFolder) {
    if (Platform::HasNoDisplay()) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    window = Platform::Window::Create(Platform::WindowMode::Headless);
    if (!window || !EngineStartup() || !TheOpenGLAPI->IsAvailable()) {
        std::fprintf(stderr, "lumo: no OpenGL 4.3 context; textures, meshes and passes cannot be made\n");
        if (TheOpenGLAPI != nullptr) EngineShutdown();
        return;
    }
    started = true;
    TheOpenGLAPI->ResetRenderState();
    folder = ChooseStubFolder(stubFolder);
    if (folder.empty()) {
        std::fprintf(stderr, "lumo: no stub folder: neither %s here nor a --stubs folder%s%s\n", kStubFolder,
                     stubFolder.empty() ? "" : " at ", stubFolder.c_str());
        return;
    }
    LoadStubFolder(folder);
    CreateBuiltinPasses();
}

HeadlessEngine::~HeadlessEngine() {
    if (started) EngineShutdown();
    Platform::KeepUntilExit(std::move(window));
}

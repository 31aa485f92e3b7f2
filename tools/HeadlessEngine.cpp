#include "tools/HeadlessEngine.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/Logger.h"
#include "startup/EngineStartup.h"
#include "platform/Window.h"
#include "render/OpenGLAPI.h"
#include "shaders/StubLibrary.h"

namespace {
bool IsFolder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// One error for the one cause: what fails for want of the stubs follows
// from it (FindingConsole keeps those out of sight).
void ReportNoStubFolder(const std::string& why) {
    // A note: the document's structure is still checked; what needs the
    // library is one error (FindingConsole) when the document has any.
    Diagnostic finding;
    finding.severity = Severity::kNote;
    finding.code = DiagnosticCodes::kNoStubFolder;
    finding.noFile = true;
    finding.message = "no stub folder: " + why;
    Diagnostics::Get().Report(finding, LOG_TAG("FindStubFolder"));
}

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}
}  // namespace

std::string FindStubFolder(const std::string& given, const std::string& document) {
    if (!given.empty()) {
        if (IsFolder(given)) return WithSlash(given);
        ReportNoStubFolder("--stubs " + given + " is not a folder");
        return std::string();
    }
    std::vector<std::filesystem::path> candidates;
    if (!document.empty()) {
        const std::filesystem::path folder = std::filesystem::path(document).parent_path();
        if (!folder.empty()) candidates.push_back(folder / kStubFolder);
    }
    candidates.emplace_back(kStubFolder);
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) candidates.push_back(program.parent_path() / ".." / "share" / "lumo" / kStubFolder);
    for (const std::filesystem::path& candidate : candidates) {
        if (IsFolder(candidate)) return WithSlash(candidate.lexically_normal().string());
    }
    std::string places;
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (i > 0) places += i + 1 == candidates.size() ? " and " : ", ";
        places += candidates[i].lexically_normal().string();
    }
    ReportNoStubFolder("looked in " + places + "; no --stubs DIR was given");
    return std::string();
}

HeadlessEngine::HeadlessEngine(const std::string& stubFolder, const std::string& document) {
    if (Platform::HasNoDisplay()) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    window = Platform::Window::Create(Platform::WindowMode::Headless);
    // The start-up itself always goes through; whether the context offers
    // the OpenGL the engine needs is the OpenGL layer's to tell.
    if (window) EngineStartup();
    if (!window || !TheOpenGLAPI->IsAvailable()) {
        std::fprintf(stderr, "lumo: no OpenGL 4.3 context; textures, meshes and passes cannot be made\n");
        if (TheOpenGLAPI != nullptr) EngineShutdown();
        return;
    }
    started = true;
    TheOpenGLAPI->ResetRenderState();
    folder = FindStubFolder(stubFolder, document);
    if (folder.empty()) return;
    LoadStubFolder(folder);
    CreateBuiltinPasses();
}

HeadlessEngine::~HeadlessEngine() {
    if (started) EngineShutdown();
    Platform::KeepUntilExit(std::move(window));
}

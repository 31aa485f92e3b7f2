// The engine brought up as the player brings it up, on a headless OpenGL
// context: the OpenGL layer, the vertex formats, the stub library (see
// FindStubFolder) and the built-in passes. The tools
// load documents inside it, so that textures, meshes, stubs and passes are
// made exactly as during playback. Documents must be released before it goes.
#pragma once

#include <memory>
#include <string>

namespace Platform {
class Window;
}

// The stub library a tool loads, looked for in this order: `given` (the
// --stubs folder; when it is not a folder, nothing else is tried), then
// "engine/main/" in the folder of `document`, in the current folder, and
// last the installed one, "../share/lumo/engine/main/" from the folder of
// the running program, so that an installed or unpacked package finds its
// own. Returns the folder with a trailing '/', or empty (and says on
// standard error where it looked) when there is none.
std::string FindStubFolder(const std::string& given, const std::string& document);

class HeadlessEngine {
public:
    // Loads the stub library FindStubFolder(stubFolder, document) finds.
    explicit HeadlessEngine(const std::string& stubFolder, const std::string& document = "");
    ~HeadlessEngine();
    HeadlessEngine(const HeadlessEngine&) = delete;
    HeadlessEngine& operator=(const HeadlessEngine&) = delete;

    // A context of OpenGL 4.3 or later exists and the engine is up.
    bool HasContext() const { return started; }
    // The stub folder that was loaded, empty when none was found.
    const std::string& StubFolder() const { return folder; }

private:
    std::unique_ptr<Platform::Window> window;
    bool started = false;
    std::string folder;
};

// The engine brought up as the player brings it up, on a headless OpenGL
// context: the OpenGL layer, the vertex formats, the stub library from
// "engine/main/" (or a fallback folder) and the built-in passes. The tools
// load documents inside it, so that textures, meshes, stubs and passes are
// made exactly as during playback. Documents must be released before it goes.
#pragma once

#include <memory>
#include <string>

namespace Platform {
class Window;
}

class HeadlessEngine {
public:
    // `stubFolder` is used when there is no "engine/main/" in the current directory.
    explicit HeadlessEngine(const std::string& stubFolder);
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

// One real OpenGL context per test process: a headless window on SDL's
// offscreen driver (EGL, Mesa llvmpipe on machines without a GPU), with the
// engine started on it. Made on first use, shut down at exit.
//
// GL tests derive their fixture from GLTest: it makes sure the context is up,
// resets the layer's state cache before each test and fails a test that
// leaves an OpenGL error behind. In debug and sanitizer builds every test
// fails at the OpenGL call that reports an error (GLDebugOutput.cpp).
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "startup/EngineStartup.h"
#include "platform/Window.h"
#include "render/OpenGLAPI.h"

class GLContext {
public:
    static GLContext& Get() {
        // Never destroyed: the window and its context stay until the process
        // ends. Tearing them down unloads Mesa, whose small start-up
        // allocations LeakSanitizer then reports from an unknown module; kept
        // loaded they stay reachable. The engine is shut down at exit, so our
        // own objects are still checked for leaks.
        static GLContext* context = new GLContext();
        return *context;
    }
    bool Ready() const { return window != nullptr && TheOpenGLAPI != nullptr && TheOpenGLAPI->IsAvailable(); }
    Platform::Window& Window() { return *window; }

private:
    GLContext() {
        if (Platform::HasNoDisplay()) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        window = Platform::Window::Create(Platform::WindowMode::Headless);
        if (window) {
            EngineStartup();
            std::atexit(&EngineShutdown);
        }
    }
    std::unique_ptr<Platform::Window> window;
};

// One integer of OpenGL's state (glGetIntegerv).
inline GLint GetInt(GLenum what) {
    GLint value = 0;
    glGetIntegerv(what, &value);
    return value;
}

class GLTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(GLContext::Get().Ready()) << "no headless OpenGL 4.3 context";
        GLContext::Get().Window().MakeCurrent();
        while (glGetError() != GL_NO_ERROR) {
        }
        TheOpenGLAPI->ResetRenderState();
    }
    void TearDown() override {
        if (GLContext::Get().Ready()) {
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
    }
};

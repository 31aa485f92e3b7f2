// Fails the running test when OpenGL reports an error through its debug
// output (installed in debug and sanitizer builds, render/OpenGLAPI.h). The
// output is synchronous, so the failure is raised inside the OpenGL call that
// caused it: it belongs to that test and carries its SCOPED_TRACE, and a
// debugger stopped there shows the call.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "render/OpenGLAPI.h"

namespace {

class GLDebugOutputEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        OpenGLAPI::SetDebugMessageHook([](const OpenGLAPI::DebugMessage& message) {
            ADD_FAILURE() << "OpenGL reported " << (message.type == GL_DEBUG_TYPE_ERROR ? "an error" : "a high-severity message")
                          << " (id " << message.id << "): " << message.text;
        });
    }
    // Messages after the last test (the engine shuts down at exit) are only logged.
    void TearDown() override { OpenGLAPI::SetDebugMessageHook(nullptr); }
};

[[maybe_unused]] ::testing::Environment* const kGLDebugOutput = ::testing::AddGlobalTestEnvironment(new GLDebugOutputEnvironment);

}  // namespace

#include "platform/Window.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/support/GLContext.h"

namespace {

TEST(WindowTest, HeadlessContextIsCoreAndAtLeast43) {
    ASSERT_TRUE(GLContext::Get().Ready());
    Platform::Window& window = GLContext::Get().Window();
    EXPECT_EQ(window.GetMode(), Platform::WindowMode::Headless);
    EXPECT_EQ(window.GetWidth(), 1280);
    EXPECT_EQ(window.GetHeight(), 720);
    EXPECT_TRUE(window.IsCoreProfile());
    EXPECT_GE(window.GetContextMajorVersion() * 10 + window.GetContextMinorVersion(), 43);

    // A cleared frame survives the swap without an OpenGL error.
    TheOpenGLAPI->BindFramebuffer(0);
    TheOpenGLAPI->Clear(true, true, 0x102030);
    window.SwapBuffers();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Without a display, windowed and full-screen requests still give a context,
// on the offscreen driver.
TEST(WindowTest, RequestsWithoutDisplayFallBackToHeadless) {
    if (!Platform::HasNoDisplay()) GTEST_SKIP() << "a display is available";
    ASSERT_TRUE(GLContext::Get().Ready());
    {
        auto windowed = Platform::Window::Create(Platform::WindowMode::Windowed);
        ASSERT_NE(windowed, nullptr);
        EXPECT_EQ(windowed->GetMode(), Platform::WindowMode::Headless);
        EXPECT_EQ(windowed->GetTitle(), "mervane demo");
        EXPECT_EQ(windowed->GetWidth(), 1280);
        EXPECT_EQ(windowed->GetHeight(), 720);
        EXPECT_GE(windowed->GetContextMajorVersion(), 4);
    }
    {
        auto fullScreen = Platform::Window::Create(Platform::WindowMode::FullScreen);
        ASSERT_NE(fullScreen, nullptr);
        EXPECT_EQ(fullScreen->GetMode(), Platform::WindowMode::Headless);
        EXPECT_GT(fullScreen->GetWidth(), 0);
        EXPECT_GT(fullScreen->GetHeight(), 0);
        EXPECT_FALSE(fullScreen->IsCursorHidden());
    }
    GLContext::Get().Window().MakeCurrent();
}

TEST(WindowTest, HandlesOneEventPerCallAndCloseClearsTheRunFlag) {
    ASSERT_TRUE(GLContext::Get().Ready());
    Platform::Window& window = GLContext::Get().Window();
    while (window.HandleOneEvent()) {
    }
    EXPECT_FALSE(window.IsEscapeDown());

    window.PostEscapePress();
    window.PostCloseRequest();
    // The press is seen as soon as it is queued, before its event is handled,
    // and only once.
    EXPECT_TRUE(window.IsEscapeDown());
    EXPECT_FALSE(window.IsEscapeDown());

    EXPECT_TRUE(window.HandleOneEvent());  // the key press only
    EXPECT_TRUE(window.IsRunning());
    EXPECT_TRUE(window.HandleOneEvent());  // the close request
    EXPECT_FALSE(window.IsRunning());
    EXPECT_FALSE(window.HandleOneEvent());
}

TEST(WindowTest, ElapsedTimeSurvivesTheCounterWrap) {
    struct Case {
        uint32_t start, now, elapsed;
    };
    const Case cases[] = {
        {0, 0, 0},
        {1000, 1500, 500},
        {0xFFFFFF00u, 0x00000100u, 0x200},  // across the wrap
        {0xFFFFFFFFu, 0, 1},
        {5, 4, 0xFFFFFFFFu},  // just under a full cycle
    };
    for (const Case& c : cases) EXPECT_EQ(Platform::ElapsedMilliseconds(c.start, c.now), c.elapsed);

    // The clock never runs backwards: a later reading is not before an
    // earlier one (which would show as most of a cycle elapsed).
    uint32_t before = Platform::Milliseconds();
    for (int i = 0; i < 1000; ++i) {
        const uint32_t after = Platform::Milliseconds();
        ASSERT_LT(Platform::ElapsedMilliseconds(before, after), 0x80000000u) << before << " then " << after;
        before = after;
    }
}

}  // namespace

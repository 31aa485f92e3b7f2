/*
 * Checks that EngineShutdown clears the engine's global instances and that EngineStartup brings
 * them back, firing StartupEvent once.
 */
#include "startup/EngineStartup.h"

#include <gtest/gtest.h>

#include "core/EngineEvents.h"
#include "render/VertexFormat.h"
#include "tests/support/GLContext.h"

namespace {

class EngineContextTest : public GLTest {};

int startupCalls = 0;
void CountStartup() { ++startupCalls; }

TEST_F(EngineContextTest, ShutdownClearsEveryInstanceAndStartupBringsThemBack) {
    EngineShutdown();
    EXPECT_EQ(TheOpenGLAPI, nullptr);
    EXPECT_EQ(TheVertexFormatRegistry, nullptr);
    EXPECT_EQ(TheVertexFormatPTNT, nullptr);

    const auto counter = Delegate::ForFunction(&CountStartup);
    StartupEvent().Add(counter);
    startupCalls = 0;
    EXPECT_TRUE(EngineStartup());
    // The counter is removed right after startup, so later startups in the process do not call it.
    // The count of 1 shows that the event fires once per startup.
    StartupEvent().Remove(counter);
    EXPECT_EQ(startupCalls, 1);
    ASSERT_NE(TheOpenGLAPI, nullptr);
    EXPECT_TRUE(TheOpenGLAPI->IsAvailable());
    ASSERT_NE(TheVertexFormatRegistry, nullptr);
    EXPECT_EQ(TheVertexFormatRegistry->GetFormat(15), TheVertexFormatPTNT);
}

}  // namespace

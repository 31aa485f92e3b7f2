// GL tests that need the engine's stub library (passes, materials, the
// built-in passes): EngineStubsTest loads engine/main/ of the source tree
// into TheStubLibrary when it is empty (the engine may have been restarted
// by an earlier test), and BuiltinPassesUp() creates the built-in passes.
#pragma once

#include "startup/EngineStartup.h"
#include "frame/BuiltinPasses.h"
#include "shaders/StubLibrary.h"
#include "tests/support/GLContext.h"

inline constexpr const char* kTestStubFolder = LUMO_SOURCE_DIR "/engine/main/";

class EngineStubsTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        ASSERT_NE(TheStubLibrary, nullptr);
        if (TheStubLibrary->Stubs().empty()) LoadStubFolder(kTestStubFolder);
        ASSERT_TRUE(TheStubLibrary->Contains("uber"));
    }
    // The process's built-in passes, made on first request.
    static BuiltinPasses& BuiltinPassesUp() {
        CreateBuiltinPasses();
        return *TheBuiltinPasses;
    }
};

// Puts `library` in place of TheStubLibrary for a scope, so a test can load
// folders of its own without touching the engine's library.
class ScopedStubLibrary {
public:
    ScopedStubLibrary() : saved(TheStubLibrary) { TheStubLibrary = &library; }
    ~ScopedStubLibrary() { TheStubLibrary = saved; }
    ScopedStubLibrary(const ScopedStubLibrary&) = delete;
    ScopedStubLibrary& operator=(const ScopedStubLibrary&) = delete;
    StubLibrary library;

private:
    StubLibrary* saved;
};

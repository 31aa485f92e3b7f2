// The tests' main: registers every node class, as the engine start-up does,
// and the test classes, then runs the tests on a thread with the engine's
// large stack, as the player and the lumo tool run (core/LargeStack.h). The
// program ends on that thread, where the OpenGL context is current for the
// engine's shut-down at exit.
#include <gtest/gtest.h>

#include "core/LargeStack.h"
#include "startup/EngineStartup.h"
#include "tests/graph/TestNodes.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    RegisterNodeClasses();
    graph_test::RegisterTestNodes();
    ExitOnLargeStack([] { return RUN_ALL_TESTS(); });
}

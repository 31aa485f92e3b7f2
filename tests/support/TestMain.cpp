// The tests' main: registers every node class, as the engine start-up does,
// and the test classes, then runs the tests.
#include <gtest/gtest.h>

#include "startup/EngineStartup.h"
#include "tests/graph/TestNodes.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    RegisterNodeClasses();
    graph_test::RegisterTestNodes();
    return RUN_ALL_TESTS();
}

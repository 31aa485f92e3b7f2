// Registration records of the test node classes.
#include "tests/graph/TestNodes.h"

REGISTER_NODE_CLASS(TestPassFloat, graph_test::PassFloat, "Test Pass Float");
REGISTER_NODE_CLASS(TestNegateFloat, graph_test::NegateFloat, "Test Negate Float");
REGISTER_NODE_CLASS(TestAddFloat, graph_test::AddFloat, "Test Add Float");

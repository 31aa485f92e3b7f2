// Registration records of the test node classes.
#include "tests/graph/TestNodes.h"

namespace {

DEFINE_NODE_CLASS(TestPassFloat, graph_test::PassFloat, "Test Pass Float");
DEFINE_NODE_CLASS(TestNegateFloat, graph_test::NegateFloat, "Test Negate Float");
DEFINE_NODE_CLASS(TestAddFloat, graph_test::AddFloat, "Test Add Float");

}  // namespace

// Passes the three records defined above to the registry in one Register call, in the order they
// were defined.
void graph_test::RegisterTestNodes() {
    NodeRegistry::Get().Register({&NodeClass_TestPassFloat, &NodeClass_TestNegateFloat, &NodeClass_TestAddFloat});
}

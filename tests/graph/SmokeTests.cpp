/*
 * Checks that the node registry finds a class named "Float".
 */
#include <gtest/gtest.h>
#include "graph/NodeRegistry.h"
TEST(Smoke, Registry) { EXPECT_NE(NodeRegistry::Get().FindByName("Float"), nullptr); }

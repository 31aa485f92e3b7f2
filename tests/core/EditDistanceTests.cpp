// "Did you mean": which known names count as the one meant.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/EditDistance.h"

namespace {

TEST(EditDistance, CountsEditsAndSwapsIgnoringCase) {
    struct Case {
        const char* a;
        const char* b;
        int distance;
    } cases[] = {
        {"", "", 0},           {"", "abc", 3},           {"Clip Lenght", "Clip Length", 1},  // a swap
        {"clip length", "Clip Length", 0}, {"Floats To Vec", "Floats To Vec3", 1}, {"gTme", "gTime", 1},
        {"abc", "xyz", 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EditDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
        EXPECT_EQ(EditDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
    }
}

TEST(EditDistance, SuggestsOnlyNearNamesBestFirst) {
    const std::vector<std::string> slots = {"Start time", "Clip Length", "Track", "scene", "Clear color buffer"};
    struct Case {
        const char* wanted;
        std::vector<std::string> expected;
    } cases[] = {
        {"Clip Lenght", {"Clip Length"}},
        {"track", {"Track"}},  // case alone
        {"Scene", {"scene"}},
        {"Frobnicate", {}},    // nothing near
        {"x", {}},             // one letter from nothing in particular
        {"Clip Length", {}},   // the name itself is no suggestion
    };
    for (const Case& c : cases) EXPECT_EQ(ClosestNames(c.wanted, slots), c.expected) << c.wanted;
    // Ties are all offered, at most three.
    EXPECT_EQ(ClosestNames("Vec", {"Vec2", "Vec3", "Vec4", "Vec5"}), (std::vector<std::string>{"Vec2", "Vec3", "Vec4"}));
    EXPECT_EQ(DidYouMean({}), "");
    EXPECT_EQ(DidYouMean({"A", "B", "C"}), "; did you mean \"A\", \"B\" or \"C\"?");
}

}  // namespace

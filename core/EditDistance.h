// "Did you mean": the known names closest to a misspelt one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The number of single-character insertions, deletions, substitutions and
// swaps of neighbours that turn `a` into `b`. Letter case is ignored: a
// name that differs only in case is the likeliest one meant.
int EditDistance(std::string_view a, std::string_view b);

// The names of `known` nearest to `wanted`, best first, when near enough to
// be a slip (at most a third of the longer name's letters, and at least one,
// differ): those at the least distance, at most three.
std::vector<std::string> ClosestNames(std::string_view wanted, const std::vector<std::string>& known);

// "; did you mean \"A\"?" or "; did you mean \"A\" or \"B\"?"; empty without candidates.
std::string DidYouMean(const std::vector<std::string>& candidates);

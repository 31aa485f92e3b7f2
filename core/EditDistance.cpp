#include "core/EditDistance.h"

#include <algorithm>
#include <cctype>

namespace {

// At most this many names are offered: more is a list, not a suggestion.
constexpr size_t kMaxSuggestions = 3;
// A name is a likely slip when at most a third of its letters differ.
constexpr size_t kLettersPerEdit = 3;

bool SameLetter(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

}  // namespace

int EditDistance(std::string_view a, std::string_view b) {
    // Optimal string alignment over three rows: the row before last is what
    // a swap of neighbours looks back to.
    const size_t n = b.size();
    std::vector<int> before(n + 1), previous(n + 1), current(n + 1);
    for (size_t j = 0; j <= n; ++j) previous[j] = static_cast<int>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = static_cast<int>(i);
        for (size_t j = 1; j <= n; ++j) {
            const int substitution = SameLetter(a[i - 1], b[j - 1]) ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + substitution});
            if (i > 1 && j > 1 && SameLetter(a[i - 1], b[j - 2]) && SameLetter(a[i - 2], b[j - 1]))
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[n];
}

std::vector<std::string> ClosestNames(std::string_view wanted, const std::vector<std::string>& known) {
    std::vector<std::string> best;
    int bestDistance = 0;
    for (const std::string& name : known) {
        if (name == wanted) continue;
        const size_t longer = std::max(name.size(), wanted.size());
        const int limit = static_cast<int>(std::max<size_t>(1, longer / kLettersPerEdit));
        const int distance = EditDistance(wanted, name);
        if (distance > limit) continue;
        if (best.empty() || distance < bestDistance) {
            best.assign(1, name);
            bestDistance = distance;
        } else if (distance == bestDistance && best.size() < kMaxSuggestions &&
                   std::find(best.begin(), best.end(), name) == best.end()) {
            best.push_back(name);
        }
    }
    return best;
}

std::string DidYouMean(const std::vector<std::string>& candidates) {
    if (candidates.empty()) return std::string();
    std::string text = "; did you mean ";
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (i > 0) text += i + 1 == candidates.size() ? " or " : ", ";
        text += "\"" + candidates[i] + "\"";
    }
    return text + "?";
}

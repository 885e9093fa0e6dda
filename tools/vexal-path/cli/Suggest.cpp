// Edit distance and the nearest known word, for hints after a mistyped option or command.
#include "cli/Suggest.h"

#include <algorithm>

namespace vexalpath {

size_t EditDistance(const std::string& a, const std::string& b) {
    // Optimal string alignment: Levenshtein plus the swap of two neighbouring letters.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

std::string Closest(const std::string& word, const std::vector<std::string>& candidates) {
    const size_t letters = word.size() - std::min(word.find_first_not_of('-'), word.size());
    const size_t allowed = std::max<size_t>(letters <= 4 ? 1 : 2, letters / 3);
    std::string best;
    size_t bestDistance = allowed + 1;
    for (const std::string& c : candidates) {
        const size_t d = EditDistance(word, c);
        if (d < bestDistance) best = c, bestDistance = d;
    }
    return best;
}

}  // namespace vexalpath

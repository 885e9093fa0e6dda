// The nearest of a few known words to a mistyped one, for "did you mean" hints.
#ifndef VEXAL_PATH_SUGGEST_H
#define VEXAL_PATH_SUGGEST_H

#include <string>
#include <vector>

namespace vexalpath {

// Edits (insert, delete, replace, swap two neighbours) that turn a into b.
size_t EditDistance(const std::string& a, const std::string& b);
// The candidate nearest to word when it is close enough to be a slip (at most a third of the
// word's letters, and at least 1 or 2 edits), else "". Ties go to the first candidate.
std::string Closest(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace vexalpath

#endif

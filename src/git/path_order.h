#pragma once

// Ordering of repository paths component by component, each component compared bytewise:
// "a/b" sorts before "a.txt", as in a file tree.

#include <string_view>

namespace git {

bool path_components_less(std::string_view a, std::string_view b);

struct PathComponentsLess {
    bool operator()(std::string_view a, std::string_view b) const { return path_components_less(a, b); }
};

} // namespace git

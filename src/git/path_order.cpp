/*
 * Compares two paths one component at a time, cutting equal components off both until a pair
 * differs or a path runs out.
 */
#include "git/path_order.h"

namespace git {

bool path_components_less(std::string_view a, std::string_view b)
{
    for (;;) {
        // The path that runs out first sorts first, "a" before "a/b"; equal paths give false, as a
        // strict ordering needs.
        if (a.empty() || b.empty())
            return a.empty() && !b.empty();
        size_t a_end = a.find('/');
        size_t b_end = b.find('/');
        std::string_view a_part = a.substr(0, a_end);
        std::string_view b_part = b.substr(0, b_end);
        if (a_part != b_part)
            return a_part < b_part;
        a = a_end == std::string_view::npos ? std::string_view() : a.substr(a_end + 1);
        b = b_end == std::string_view::npos ? std::string_view() : b.substr(b_end + 1);
    }
}

} // namespace git

#pragma once

// Keeping a list of comments in step with the writes made from a page: an answered
// comment replaces its old version, and a comment whose delete failed goes back where it
// was. Any record with an `id`.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace workspace::github_shared {

// `item` in place of the entry with its id, else at the end.
template<typename T> void replace_or_append(std::vector<T>& list, T item)
{
    auto found = std::ranges::find(list, item.id, &T::id);
    if (found != list.end())
        *found = std::move(item);
    else
        list.push_back(std::move(item));
}

// A removed entry back at `index` (at the end when the list got shorter), unless a refresh
// brought it back meanwhile.
template<typename T> void put_back(std::vector<T>& list, std::size_t index, T item)
{
    if (std::ranges::find(list, item.id, &T::id) != list.end())
        return;
    list.insert(list.begin() + std::ptrdiff_t(std::min(index, list.size())), std::move(item));
}

} // namespace workspace::github_shared

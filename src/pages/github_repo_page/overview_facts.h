#pragma once

// The texts the repository page's frame and Overview derive from what is loaded. Pure
// functions; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace workspace::github_repo_page {

// "{owner}/{repo}", or "Repository" while either is empty.
[[nodiscard]] std::string repo_page_title(std::string_view owner, std::string_view repo);

// A size in kilobytes: "N KB" below 1,024, "N.N MB" below 1,048,576, else "N.N GB".
[[nodiscard]] std::string repository_size_text(std::uint64_t kilobytes);

// `text` when it holds anything but white space, else `fallback`.
[[nodiscard]] std::string text_or(const std::optional<std::string>& text, std::string_view fallback);

// Whether `text` holds anything but white space.
[[nodiscard]] bool has_visible_text(const std::optional<std::string>& text);

// The count on a list tab: the sum of the reported totals when every one is known, else
// the number of loaded rows when some state answered, else none (nothing answered yet, or
// every fetch failed: the list is not known to be empty).
template<std::size_t N>
[[nodiscard]] std::optional<std::uint64_t> list_tab_count(
    const std::array<std::optional<std::uint64_t>, N>& totals, std::uint64_t loaded_rows)
{
    std::uint64_t sum = 0;
    std::size_t known = 0;
    for (const auto& total : totals) {
        if (!total)
            continue;
        sum += *total;
        ++known;
    }
    if (known == 0)
        return std::nullopt;
    return known == N ? sum : loaded_rows;
}

} // namespace workspace::github_repo_page

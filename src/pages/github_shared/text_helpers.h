#pragma once

// Small text tests the GitHub pages share. Pure functions; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace workspace::github_shared {

// Lines `start` to `end` (1-based, inclusive, either order) of `content` split at line
// feeds (a carriage return stays in its line; a final line feed gives an empty last
// line), the upper bound cut to the last line; none when a bound is 0 or the lower one
// is past the end.
[[nodiscard]] std::optional<std::vector<std::string>> line_snippets_from_content(
    std::string_view content, std::uint64_t start, std::uint64_t end);

// The trimmed `edited` text when it differs from the trimmed `current` one; none when an
// edit changed only surrounding white space.
[[nodiscard]] std::optional<std::string> next_trimmed_text_update(std::string_view edited, std::string_view current);

// Whether an error text is the backend's "unauthorized" answer (ASCII case ignored).
[[nodiscard]] bool is_unauthorized_error_message(std::string_view text);

// The most of a title from an answer a page shows, in a row, a header or wrapped: a
// title may be written 256 characters long, so every written title fits whole; a longer
// one is cut with "…". Cut once where the answer arrives, so that no frame handles more.
inline constexpr std::size_t kShownTitleMaxBytes = 1024;
// `text` cut to `kShownTitleMaxBytes` with "…", reading no more than that of it.
[[nodiscard]] std::string shown_title(std::string_view text);
// The same in place.
void bound_shown_title(std::string& text);

} // namespace workspace::github_shared

#pragma once

// Cards that show the lines a blob line reference points at: repository and path, the
// line range, and the numbered, highlighted lines. The whole file (up to 150,000 bytes)
// is highlighted, so lines inside a multi-line string or comment are coloured as such,
// on the background pool: a card shows its lines plain until the colours arrive, then
// its window draws again. The last few highlights are kept for the process.

#include <string>
#include <string_view>

namespace gfm_markdown_viewer {

// A ref as the card shows it: a commit hash as its first 7 characters, a name longer
// than 24 bytes as its first 24 characters and "...".
[[nodiscard]] std::string short_github_reference(std::string_view ref);

} // namespace gfm_markdown_viewer

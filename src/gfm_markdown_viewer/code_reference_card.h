#pragma once

// Cards that show the lines a blob line reference points at: repository and path, the
// line range, and the numbered, highlighted lines. Whole files (up to 150,000 bytes) are
// highlighted once into a small process-wide cache, so lines inside a multi-line string
// or comment are coloured as such.

#include <string>
#include <string_view>

namespace gfm_markdown_viewer {

// A ref as the card shows it: a commit hash as its first 7 characters, a name longer
// than 24 bytes as its first 24 characters and "...".
[[nodiscard]] std::string short_github_reference(std::string_view ref);

} // namespace gfm_markdown_viewer

#pragma once

// The details pre-pass of the parse: raw details blocks are cut out of a text before it
// is parsed, so that their bodies parse as markdown of their own. Its steps are declared
// in parse.h for their own tests.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace gfm_markdown_viewer {

struct MarkdownSegment {
    std::string text;
};
struct DetailsSegment {
    std::string body;
    std::optional<std::string> summary;
    bool open = false;
};
using Segment = std::variant<MarkdownSegment, DetailsSegment>;

// Cuts raw details blocks out of the text, in order with the markdown between them;
// fenced code is never cut.
[[nodiscard]] std::vector<Segment> split_segments(std::string_view text);

} // namespace gfm_markdown_viewer

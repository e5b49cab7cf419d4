#pragma once

// How a code block's text is prepared for display: the final line break dropped, a
// "</details>" line that the parser left inside a plain-text block removed, tabs expanded
// to four-column stops.

#include <optional>
#include <string>
#include <string_view>

namespace gfm_markdown_viewer {

[[nodiscard]] std::string prepare_code_display_text(std::string_view code, const std::optional<std::string>& language);

// Estimated width of the widest line: 8 px a character plus 26 px.
[[nodiscard]] float estimate_code_content_width(std::string_view text);

} // namespace gfm_markdown_viewer

#include "gfm_markdown_viewer/parse_html.h"

namespace gfm_markdown_viewer {

// Stand-in: the HTML grammar is not in the build yet, so no fragment yields a tree and
// every caller takes its text-scan fallback.
std::optional<HtmlNodes> parse_html_fragment_nodes(std::string_view) { return std::nullopt; }

} // namespace gfm_markdown_viewer

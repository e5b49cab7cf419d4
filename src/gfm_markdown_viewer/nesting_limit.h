#pragma once

#include <cstddef>

namespace gfm_markdown_viewer {

// How deep the builders nest the model. Block quotes, lists, details and centred groups
// count towards the block depth; emphasis, links and images towards the inline depth;
// elements towards the HTML depth. Deeper content is kept as plain text, so hostile
// input cannot exhaust the stack of the builders, the renderer or the estimators.
inline constexpr std::size_t kMaxBlockDepth = 32;
inline constexpr std::size_t kMaxInlineDepth = 32;
inline constexpr std::size_t kMaxHtmlDepth = 32;

} // namespace gfm_markdown_viewer

#pragma once

// A parsed markdown tree converted to the document model, for the parse's files.

#include "gfm_markdown_viewer/types.h"

#include <cmark-gfm.h>

#include <cstddef>
#include <string_view>

namespace gfm_markdown_viewer {

// Appends the blocks of `document`, the parser's tree of `text` at nesting `depth`; the
// top-level centred div tags group the blocks between them. Raw HTML whose body is parsed
// again counts against the parse's budget (`current_budget`), which must be set.
void append_tree(Blocks& out, cmark_node* document, std::string_view text, std::size_t depth);

// Whether every centred group opened at the top level of `document` is closed by its end.
[[nodiscard]] bool groups_closed(cmark_node* document);

} // namespace gfm_markdown_viewer

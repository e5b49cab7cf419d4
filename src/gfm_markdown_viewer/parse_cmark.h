#pragma once

// The CommonMark parser with the GitHub extensions as the parse's files run it: the tree
// of a text, made in the parser arena the calling thread uses within a byte limit, and
// the readers of its nodes they share.

#include <cmark-gfm.h>

#include <cstddef>
#include <string_view>

extern "C" {
// Node types the extensions library assigns when it registers.
extern cmark_node_type CMARK_NODE_TABLE;
extern cmark_node_type CMARK_NODE_TABLE_ROW;
extern cmark_node_type CMARK_NODE_TABLE_CELL;
extern cmark_node_type CMARK_NODE_STRIKETHROUGH;
}

namespace gfm_markdown_viewer {

// Trees live in the parse's arena, which releases them all at once.
struct IterDeleter {
    void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};

// The parser's tree of `text`, or none where it would take the arena the calling thread
// uses past `limit` bytes (see cmark_arena.h); the tree lives in the scope open there. Any
// thread: the blocks are read side by side with other threads, the inlines one thread at
// a time.
[[nodiscard]] cmark_node* parse_commonmark(std::string_view text, std::size_t limit);

// The node's literal text; empty when it has none.
[[nodiscard]] std::string_view literal(cmark_node* node);

// A string the parser hands out as a view; empty for none.
[[nodiscard]] std::string_view c_text(const char* text);

} // namespace gfm_markdown_viewer

#pragma once

// GitHub Flavored Markdown → document model. Raw `details` blocks are cut out of the
// text first so their bodies parse as markdown of their own; the rest goes through a
// CommonMark parser with the GitHub extensions (tables, strikethrough, extended
// autolinks, task lists, tag filter) and smart punctuation; raw HTML is handed to the
// HTML reader, and top-level centred divs group the blocks between them. Never fails.
// Nesting beyond the depth limits is kept as plain text. A parse holds at most 80 bytes
// per byte of its text, or 32 MiB for a short one, in the parser's trees and the blocks
// made from them: of a text that would need more (short lines or punctuation make the
// parser's trees a few hundred bytes per byte) the beginning that fits is kept, and a
// paragraph at the end says how much was left out.

#include "gfm_markdown_viewer/types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gfm_markdown_viewer {

// The blocks of a markdown text (possibly none). Any thread.
[[nodiscard]] Blocks parse_gfm(std::string_view text);

// The same blocks, the text read on the calling thread alone: `parse_gfm` converts a long
// text in pieces side by side, on the calling thread and the process's compute pool
// (platform/base/work_pool.h), where its top-level headings allow it.
[[nodiscard]] Blocks parse_gfm_on_one_thread(std::string_view text);

// The same blocks again, the text cut into up to `count` pieces side by side however short
// it is, as `parse_gfm` cuts only a long text: for tests of the cutting.
[[nodiscard]] Blocks parse_gfm_cut_anywhere(std::string_view text, std::size_t count);

// `parse_gfm` behind a shared handle, without any cache.
[[nodiscard]] ParsedDocument parse_markdown(std::string_view text);

// How many times `parse_markdown` ran on the calling thread, so that tests can tell
// whether a frame parsed, and on which thread.
[[nodiscard]] std::uint64_t markdown_parses_on_this_thread();

// How many markdown texts this process converted in pieces side by side, so that tests of
// the cutting can tell that it took place.
[[nodiscard]] std::uint64_t markdown_texts_converted_in_pieces();

// `text` cut into at most `count` pieces of about equal length where, as far as a scan of
// its lines tells, each parses on its own as it does inside the whole: cuts fall before an
// unindented heading after a blank line, outside code fences, raw HTML, centred divs and
// details blocks, and none is made in a text that may define link references. The scan
// cannot see every container the parser sees (a fence in a list item, a fence line in raw
// HTML), so the parse checks each cut with the parser and converts the text whole where
// one does not hold. The pieces join to the text.
[[nodiscard]] std::vector<std::string_view> independent_pieces(std::string_view text, std::size_t count);

// ---- steps of the details pre-pass, exposed for their own tests ----

// A code fence that is open (character and run length) or closed.
struct FenceState {
    char character = 0; // 0 when closed
    std::size_t length = 0;
    [[nodiscard]] bool is_open() const { return character != 0; }
    bool operator==(const FenceState&) const = default;
};
void update_fence_state(std::string_view line, FenceState& state);

// A line cut after the closing tag that brings the details depth back to 0.
struct DetailsLineSplit {
    std::string_view head;
    std::optional<std::string_view> tail;
    std::size_t depth = 0;
};
[[nodiscard]] DetailsLineSplit split_details_line(std::string_view line, std::size_t depth);

// Whether the tag text before the first ">" carries an `open` attribute.
[[nodiscard]] bool has_open_attribute(std::string_view text);

// Just past the ">" of the last complete "</details…>", or none.
[[nodiscard]] std::optional<std::size_t> find_last_details_close_end(std::string_view text);

// The raw summary text (if a complete summary element is present) and the text without it.
struct SummarySplit {
    std::optional<std::string> summary;
    std::string remaining;
};
[[nodiscard]] SummarySplit extract_summary(std::string_view text);

} // namespace gfm_markdown_viewer

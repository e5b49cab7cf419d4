#pragma once

// A long paragraph or heading is built in pieces, as a long list is built in runs: only
// the pieces in view are laid out, so neither the first frame nor a new width lays out
// the whole text. Prose is flattened once into the text the renderer draws and cut into
// byte ranges of a few kilobytes; a paragraph holding images is cut into runs of its
// inlines instead, so that it lays out a bounded number of pictures at a time.
//
// Each piece starts a line of its own. A cut at a hard line break (or a soft break shown
// as one) is where a line starts anyway, so the pieces draw what the whole text would;
// only where a long stretch has no such break is the text cut at a space (a sentence's
// end if there is one near), leaving the line before it short.

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "gfm_markdown_viewer/render_options.h"
#include "gfm_markdown_viewer/selectable_text.h"
#include "gfm_markdown_viewer/spans.h"
#include "gfm_markdown_viewer/types.h"

namespace gfm_markdown_viewer {

// Prose whose drawn text is longer than this is built in pieces of about
// `kParagraphPieceBytes` (at most twice that, where a hard break allows).
inline constexpr std::size_t kLongParagraphBytes = std::size_t { 16 } << 10;
inline constexpr std::size_t kParagraphPieceBytes = std::size_t { 2 } << 10;
// Prose with more images than this is built in runs of about `kParagraphPieceImages`.
inline constexpr std::size_t kLongParagraphImages = 64;
inline constexpr std::size_t kParagraphPieceImages = 32;

// Whether prose is built in pieces: longer than `kLongParagraphBytes`, or holding more
// than `kLongParagraphImages` images. Stops counting once it knows.
[[nodiscard]] bool is_long_prose(const Inlines& inlines);
// The inlines of a paragraph or heading, else none.
[[nodiscard]] const Inlines* prose_inlines(const Block& block);

// A long piece of prose flattened once: the text as drawn, its styled spans and links,
// and where the thin spaces around inline code start.
struct FlatProse {
    SharedText text;
    std::vector<InlineSpan> spans;
    std::vector<LinkRange> links;
    std::vector<std::size_t> code_padding;
};
[[nodiscard]] std::shared_ptr<const FlatProse> flatten_prose(const Inlines& inlines, const ProseOptions& options);

// Byte ranges [first, last) of the text of `prose` that cover it in order. A range ends at
// a line feed (left out of both ranges), else after a space (one outside links and code
// where there is one), else at a character boundary.
[[nodiscard]] std::vector<std::pair<std::size_t, std::size_t>> cut_prose_text(const FlatProse& prose);

// Ranges [first, last) of top-level inlines that cover `inlines`: a range starts at a
// hard break where one comes once it is full enough, else at the first inline past
// twice `kParagraphPieceImages` images or `kParagraphPieceBytes` bytes that is not a
// text (so no row starts with the spaces between two pictures).
[[nodiscard]] std::vector<std::pair<std::size_t, std::size_t>> cut_prose_inlines(const Inlines& inlines);

// The selectable text of bytes [first, last) of `prose`: its spans, links and code
// padding cut to the range. A copy reaching it from the text before joins them with the
// line feed the cut left out, or nothing.
[[nodiscard]] SelectableText render_prose_piece(
    const FlatProse& prose, std::size_t first, std::size_t last, const MarkdownRenderOptions& options, RenderIds& ids);

} // namespace gfm_markdown_viewer

#pragma once

// The top-level column of a long document: builds, lays out and paints only the pieces
// that intersect the visible area (the window's content mask) plus a margin. A piece is
// a top-level block, a run of items or rows of a long list or table, or a stretch of a
// long paragraph (paragraph_pieces.h), so that one huge block costs what is in view too.
// Every other piece counts with its height as last measured, kept in the render state,
// or as estimated from the model; a piece whose measured height differs from the one
// used asks for another frame. Texts of pieces outside the view are built on demand when
// a selection reaching them is copied.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gfm_markdown_viewer/render_options.h"
#include "gfm_markdown_viewer/types.h"
#include "gui/element.h"

namespace gfm_markdown_viewer {

struct FlatProse;

// Documents with fewer top-level blocks are built whole, unless one of them is long.
inline constexpr std::size_t kLazyColumnMinBlocks = 64;
// A top-level list with more items, or table with more rows, is built in runs.
inline constexpr std::size_t kLongBlockEntries = 64;

// Whether `blocks` are built by the lazy column.
[[nodiscard]] bool wants_lazy_column(const Blocks& blocks);

// A quote, a list item, an open details block or a group of HTML blocks that a piece is
// built inside of: a long list or table below a top-level block is built in pieces too,
// each drawn in the frames of what holds it.
struct PieceFrame {
    enum class Kind : std::uint8_t { Quote, Item, Details, Group };
    Kind kind = Kind::Quote;
    const Block* holder = nullptr; // the quote, details or group, or the list of the item
    std::size_t item = 0;
    std::size_t depth = 0; // the nesting depth of a quote's, details' or group's contents
    bool opens = false; // the first piece inside: the item's marker, an alert's title
};

// A block, items or rows [first, last) of a long list or table, bytes [first, last) of
// the flattened text `prose` of a long paragraph or heading (its inlines [first, last)
// when it holds images, and no `prose`), or the summary of an open details block holding
// a long block (`whole` false, `shows` the details). `block` is the top-level block the
// piece lies in; `shows` the block it shows when that lies deeper, inside `frames`
// (outermost first). `table` names a long table's runs by the index of its first piece.
struct ColumnPiece {
    std::size_t block = 0;
    std::size_t first = 0;
    std::size_t last = 0;
    bool whole = true;
    const Block* shows = nullptr;
    std::shared_ptr<const Block> owned; // what `shows` points to when no document holds it
    std::shared_ptr<const FlatProse> prose;
    std::vector<PieceFrame> frames;
    std::size_t table = 0;
    // The space above a piece that follows another inside the same frames is drawn
    // inside frame `gap_level - 1`, so that a quote's border runs on through it; at level
    // 0 the column leaves it.
    enum class Gap : std::uint8_t { None, Item, Block, Heading };
    std::size_t gap_level = 0;
    Gap gap = Gap::None;
};
// A long details block is cut as `state` has it open or closed (as parsed without one);
// long prose is flattened with `prose`.
[[nodiscard]] std::vector<ColumnPiece> column_pieces(
    const Blocks& blocks, const MarkdownRenderState* state = nullptr, const ProseOptions& prose = {});

struct TableColumnCache;

class LazyBlockColumn final : public gui::Element {
public:
    // `options` carries the rendering's text registry.
    LazyBlockColumn(ParsedDocument document, MarkdownRenderOptions options, std::uint64_t seed);

    gui::LayoutId request_layout(gui::Window& window, gui::App& app) override;
    void prepaint(gui::Bounds bounds, gui::Window& window, gui::App& app) override;
    void paint(gui::Bounds bounds, gui::Window& window, gui::App& app) override;

private:
    struct Built {
        std::size_t index;
        gui::AnyElement element;
    };

    // The height used for every block at `width`: estimates for blocks never measured.
    void estimate_missing(float width);
    float space_before(std::size_t index) const; // from the piece before
    float total_height() const;

    ParsedDocument document_;
    std::shared_ptr<const std::vector<ColumnPiece>> pieces_;
    std::shared_ptr<TableColumnCache> table_columns_; // shared with the text collector
    MarkdownRenderOptions options_;
    std::uint64_t seed_ = 0;
    std::shared_ptr<BlockHeights> heights_;
    // Per piece: not built, built whole, or built without some table columns.
    enum class BuiltState : std::uint8_t { No, Whole, Part };
    std::shared_ptr<std::vector<BuiltState>> built_flags_; // shared with the text collector
    float gap_ = 8;
    float item_gap_ = 4;
    float line_height_ = 20;
    std::vector<Built> built_;
};

} // namespace gfm_markdown_viewer

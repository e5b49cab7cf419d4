#include "gfm_markdown_viewer/lazy_column.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "gfm_markdown_viewer/height_estimation.h"
#include "gfm_markdown_viewer/image_render.h"
#include "gfm_markdown_viewer/paragraph_pieces.h"
#include "gfm_markdown_viewer/render_blocks.h"
#include "gfm_markdown_viewer/selectable_text.h"
#include "gui/div.h"
#include "gui/reused_part_element.h"
#include "gui/window.h"

namespace gfm_markdown_viewer {

// The column widths of the long tables built so far, by block.
struct TableColumnCache {
    std::map<std::size_t, TableColumns> columns;
};

namespace {

// Built beyond the visible area, so a short scroll finds its blocks measured.
constexpr float kMargin = 256;
// Space before a heading that follows another block, on top of the gap.
constexpr float kHeadingMargin = 10;
// The width the column claims when its parent asks for its natural width: about
// eighty characters of prose.
constexpr float kNaturalWidth = 720;
// Estimates count 8.8 px a character.
constexpr float kEstimateCharWidth = 8.8f;
// A measured height this close to the one used needs no new frame.
constexpr float kTolerance = 0.5f;

// Items of a long list in one piece; rows of a long table, fewer for a wide table so a
// piece holds about as many cells.
constexpr std::size_t kPieceItems = 32;
constexpr std::size_t kPieceCells = 1024;
// The rows a long table's column widths are taken from, besides the header.
constexpr std::size_t kTableWidthSample = 64;

// Frames in a row whose render state had no heights yet: a page that makes a new state
// every frame must not ask for frames forever.
struct FreshStates {
    int frames = 0;
};

// Where a piece of a table `width` px wide shows: the columns in view of its sideways
// scroll (as the runs' container was last laid out) and a margin.
TableRunView table_run_view(const gui::ScrollHandle& scroll, float width)
{
    const float shown = scroll.bounds().size.width > 0 ? scroll.bounds().size.width : width;
    const float left = -scroll.offset().x;
    return { scroll, left - kMargin, left + shown + kMargin };
}

// Where a piece sits in the text registry and in element ids: its index, so that a
// document of plain blocks keeps its block numbers. Runs of a table are built in full
// without `shown` (a copy's texts), else only their columns in view of it.
struct ShownWidth {
    BlockHeights& state;
    float width = 0;
    bool partial = false; // set when columns were left out
};
const Block& shown_block(const Blocks& blocks, const ColumnPiece& piece)
{
    return piece.shows ? *piece.shows : blocks[piece.block];
}

// The depth blocks of the piece are drawn at: that of the innermost quote's contents.
std::size_t piece_depth(const ColumnPiece& piece)
{
    if (piece.frames.empty())
        return 0;
    const PieceFrame& inner = piece.frames.back();
    return inner.kind == PieceFrame::Kind::Item ? 0 : inner.depth; // an item's blocks start at 0
}

// Inlines [first, last) of prose holding images, in the paragraph's or heading's frame.
gui::AnyElement render_prose_inlines(gui::Div frame, const Inlines& inlines, const ColumnPiece& piece,
    const MarkdownRenderOptions& options, gui::App& app, RenderIds& ids)
{
    const auto shown = std::span(inlines).subspan(piece.first, piece.last - piece.first);
    if (std::ranges::any_of(shown, [](const Inline& node) { return inline_contains_image(node); }))
        return render_inline_with_images_in(std::move(frame), shown, options, true, app, ids);
    return std::move(frame).child(
        render_inline_selectable_text(Inlines(shown.begin(), shown.end()), options, true, ids));
}

gui::AnyElement render_piece(const Blocks& blocks, const ColumnPiece& piece, std::size_t index,
    TableColumnCache& tables, const MarkdownRenderOptions& options, std::uint64_t seed, gui::App& app,
    ShownWidth* shown = nullptr)
{
    RenderIds ids = RenderIds::for_block(seed, index);
    const Block& block = shown_block(blocks, piece);
    gui::AnyElement element;
    if (piece.whole) {
        element = render_block(block, options, piece_depth(piece), app, ids);
    } else if (const Inlines* inlines = prose_inlines(block)) {
        const auto* heading = block.as<Block::Heading>();
        gui::Div frame = heading ? render_heading_frame(heading->level, app) : render_paragraph_frame(app);
        if (piece.prose)
            element = std::move(frame).child(render_prose_piece(*piece.prose, piece.first, piece.last, options, ids));
        else if (piece.first > 0 && !(*inlines)[piece.first].as<Inline::LineBreak>())
            // The row goes on from the piece above: as far below it as its own rows are apart.
            element = render_prose_inlines(std::move(frame).pt(gui::rems(0.25f)), *inlines, piece, options, app, ids);
        else
            element = render_prose_inlines(std::move(frame), *inlines, piece, options, app, ids);
    } else if (const auto* list = block.as<Block::List>()) {
        element = render_list_items(*list, piece.first, piece.last, options, app, ids);
    } else if (const auto* details = block.as<Block::Details>()) {
        element = render_details_summary(*details, ids.take_details_index(), options, app, ids);
    } else {
        const auto& table = *block.as<Block::Table>();
        auto found = tables.columns.find(piece.table);
        if (found == tables.columns.end())
            found = tables.columns.emplace(piece.table, table_columns(table, kTableWidthSample)).first;
        TableRunView view;
        if (shown) {
            view = table_run_view(shown->state.table_scrolls[piece.table], shown->width);
            shown->partial = view.from > 0 || view.to < found->second.total;
        }
        element = render_table_rows(table, found->second, piece.first, piece.last,
            fmt::format("markdown-table-scroll-{:x}-{}", reinterpret_cast<std::uintptr_t>(&table), piece.first),
            options, app, ids, view);
    }
    // Inside out: each holder's frame around what it holds, as the whole block draws it.
    for (std::size_t level = piece.frames.size(); level-- > 0;) {
        if (level + 1 == piece.gap_level && piece.gap != ColumnPiece::Gap::None) {
            gui::Div spaced = gui::div().pt(piece.gap == ColumnPiece::Gap::Item ? gui::rems(0.25f) : gui::rems(0.5f));
            if (piece.gap == ColumnPiece::Gap::Heading)
                element = gui::div().pt(gui::px(10)).child(std::move(element));
            element = std::move(spaced).child(std::move(element));
        }
        const PieceFrame* frame = &piece.frames[level];
        switch (frame->kind) {
        case PieceFrame::Kind::Item:
            element = render_list_item_frame(
                *frame->holder->as<Block::List>(), frame->item, frame->opens, std::move(element), app);
            break;
        case PieceFrame::Kind::Quote:
            element = render_quote_frame(*frame->holder->as<Block::BlockQuote>(), frame->opens,
                gui::div().pl(gui::px(float(frame->depth) * 12)).child(std::move(element)), app);
            break;
        case PieceFrame::Kind::Details:
            break; // a details body is drawn without a frame of its own
        case PieceFrame::Kind::Group:
            // Runs of a long list or table keep the column's width so that they line up;
            // centred one by one, each would sit by its own width.
            if (frame->holder->as<Block::Container>()->centered && piece.whole)
                element = render_centered_frame(std::move(element));
            break;
        }
    }
    return element;
}

// Whether a block holds a long list, table or paragraph, itself or below quotes and list
// items.
class LongBlocks {
public:
    bool holds(const Block& block)
    {
        if (auto known = memo_.find(&block); known != memo_.end())
            return known->second;
        bool result = false;
        if (const Inlines* inlines = prose_inlines(block)) {
            result = is_long_prose(*inlines);
        } else if (const auto* list = block.as<Block::List>()) {
            result = list->items.size() > kLongBlockEntries
                || std::ranges::any_of(list->item_blocks, [&](const Block& inner) { return holds(inner); });
        } else if (const auto* table = block.as<Block::Table>()) {
            result = table->rows.size() > kLongBlockEntries;
        } else if (const auto* quote = block.as<Block::BlockQuote>()) {
            result = any(quote->blocks);
        } else if (const auto* details = block.as<Block::Details>()) {
            result = any(details->body);
        } else if (const auto* group = block.as<Block::Container>()) {
            result = any(group->blocks);
        }
        memo_.emplace(&block, result);
        return result;
    }
    bool any(std::span<const Block> blocks)
    {
        return std::ranges::any_of(blocks, [&](const Block& block) { return holds(block); });
    }

private:
    std::unordered_map<const Block*, bool> memo_;
};

class PieceCutter {
public:
    PieceCutter(std::vector<ColumnPiece>& out, const MarkdownRenderState* state, const ProseOptions& prose)
        : out_(out)
        , state_(state)
        , prose_(prose)
    {
    }

    void blocks(std::span<const Block> blocks, std::size_t top, std::size_t depth)
    {
        for (std::size_t i = 0; i < blocks.size(); ++i)
            block(blocks[i], frames_.empty() ? i : top, depth);
    }

private:
    void block(const Block& block, std::size_t top, std::size_t depth)
    {
        if (!long_.holds(block)) {
            push({ .block = top, .shows = &block });
            return;
        }
        if (prose_inlines(block)) {
            prose(block, top, nullptr);
        } else if (const auto* list = block.as<Block::List>()) {
            // Items in runs; an item holding a long block is cut further, in its frame.
            std::size_t run = list->items.size();
            auto flush = [&](std::size_t end) {
                if (run < end)
                    push({ .block = top, .first = run, .last = end, .whole = false, .shows = &block });
                run = list->items.size();
            };
            for (std::size_t i = 0; i < list->items.size(); ++i) {
                if (long_.any(list->blocks_of(i))) {
                    flush(i);
                    frames_.push_back({ PieceFrame::Kind::Item, &block, i, 0, true });
                    blocks(list->blocks_of(i), top, 0);
                    frames_.pop_back();
                    continue;
                }
                if (run == list->items.size())
                    run = i;
                if (i + 1 - run == kPieceItems)
                    flush(i + 1);
            }
            flush(list->items.size());
        } else if (const auto* table = block.as<Block::Table>()) {
            const std::size_t rows
                = std::clamp<std::size_t>(kPieceCells / std::max<std::size_t>(table->header.size(), 1), 1, kPieceItems);
            const std::size_t first_piece = out_.size();
            for (std::size_t first = 0; first < table->rows.size(); first += rows)
                push({ .block = top,
                    .first = first,
                    .last = std::min(first + rows, table->rows.size()),
                    .whole = false,
                    .shows = &block,
                    .table = first_piece });
        } else if (const auto* details = block.as<Block::Details>()) {
            // Numbered as the whole block's rendering would number it: the first details
            // of the piece that starts it.
            const std::size_t index = RenderIds::for_block(0, out_.size()).next_details_index;
            if (!(state_ ? state_->details_open(index, details->open) : details->open)) {
                push({ .block = top, .shows = &block });
                return;
            }
            push({ .block = top, .whole = false, .shows = &block });
            frames_.push_back({ PieceFrame::Kind::Details, &block, 0, depth + 1, true });
            for (const Block& inner : details->body)
                this->block(inner, top, depth + 1);
            frames_.pop_back();
        } else if (const auto* group = block.as<Block::Container>()) {
            frames_.push_back({ PieceFrame::Kind::Group, &block, 0, depth, true });
            for (const Block& inner : group->blocks)
                this->block(inner, top, depth);
            frames_.pop_back();
        } else {
            const auto& quote = *block.as<Block::BlockQuote>();
            frames_.push_back({ PieceFrame::Kind::Quote, &block, 0, depth + 1, true });
            std::size_t from = 0;
            if (is_alert(quote)) {
                // The marker is left out of the first block, as the whole quote draws it.
                from = 1;
                if (auto opening = alert_opening_block(quote)) {
                    auto owned = std::make_shared<const Block>(std::move(*opening));
                    if (long_.holds(*owned))
                        prose(*owned, top, owned);
                    else
                        push({ .block = top, .shows = owned.get(), .owned = owned });
                }
            }
            for (std::size_t i = from; i < quote.blocks.size(); ++i)
                this->block(quote.blocks[i], top, depth + 1);
            frames_.pop_back();
        }
    }

    // Stretches of a long paragraph or heading: of its flattened text, or of its
    // inlines when it holds images (each laid out in rows of prose and pictures).
    void prose(const Block& block, std::size_t top, const std::shared_ptr<const Block>& owned)
    {
        const Inlines& inlines = *prose_inlines(block);
        const bool pictures
            = std::ranges::any_of(inlines, [](const Inline& node) { return inline_contains_image(node); });
        if (pictures) {
            for (const auto& [first, last] : cut_prose_inlines(inlines))
                push({ .block = top, .first = first, .last = last, .whole = false, .shows = &block, .owned = owned });
            return;
        }
        auto flat = flatten_prose(inlines, prose_);
        for (const auto& [first, last] : cut_prose_text(*flat))
            push({ .block = top,
                .first = first,
                .last = last,
                .whole = false,
                .shows = &block,
                .owned = owned,
                .prose = flat });
    }

    void push(ColumnPiece piece)
    {
        if (!out_.empty() && out_.back().block == piece.block)
            place_after(out_.back(), piece);
        previous_shows_ = piece.shows;
        if (!frames_.empty()) {
            piece.frames = frames_;
            for (PieceFrame& frame : frames_)
                frame.opens = false;
        } else {
            piece.shows = nullptr; // a top-level block is found by its index
        }
        out_.push_back(std::move(piece));
    }

    // The space between `previous` and `piece` inside the frames they share: between
    // runs of one list or table, between items of one list, else between blocks.
    void place_after(const ColumnPiece& previous, ColumnPiece& piece) const
    {
        std::size_t shared = 0;
        while (shared < frames_.size() && shared < previous.frames.size()
            && frames_[shared].holder == previous.frames[shared].holder
            && frames_[shared].item == previous.frames[shared].item)
            ++shared;
        piece.gap_level = shared;
        if (previous_shows_->as<Block::Details>() && !previous.whole) {
            piece.gap = ColumnPiece::Gap::Block; // below a details' summary, as the whole block
            return;
        }
        if (piece.shows == previous_shows_) {
            piece.gap = piece.shows->as<Block::List>() ? ColumnPiece::Gap::Item : ColumnPiece::Gap::None;
            return;
        }
        auto item_of = [&](const std::vector<PieceFrame>& frames, const Block* shows, bool whole) -> const Block* {
            if (shared < frames.size())
                return frames[shared].kind == PieceFrame::Kind::Item ? frames[shared].holder : nullptr;
            return !whole && shows->as<Block::List>() ? shows : nullptr;
        };
        const Block* list = item_of(frames_, piece.shows, piece.whole);
        if (list && list == item_of(previous.frames, previous_shows_, previous.whole))
            piece.gap = ColumnPiece::Gap::Item;
        else
            piece.gap = piece.shows->as<Block::Heading>() ? ColumnPiece::Gap::Heading : ColumnPiece::Gap::Block;
    }

    std::vector<ColumnPiece>& out_;
    const MarkdownRenderState* state_ = nullptr;
    ProseOptions prose_;
    std::vector<PieceFrame> frames_;
    const Block* previous_shows_ = nullptr;
    LongBlocks long_;
};

} // namespace

bool wants_lazy_column(const Blocks& blocks)
{
    return blocks.size() >= kLazyColumnMinBlocks || LongBlocks().any(blocks);
}

std::vector<ColumnPiece> column_pieces(
    const Blocks& blocks, const MarkdownRenderState* state, const ProseOptions& prose)
{
    std::vector<ColumnPiece> pieces;
    pieces.reserve(blocks.size());
    PieceCutter(pieces, state, prose).blocks(blocks, 0, 0);
    return pieces;
}

namespace {

// The texts a piece laid out when it was last built, where it was: a reused piece lays
// out nothing, so it records them again, moved with it, for the pointer to find.
struct PieceTexts {
    gui::Point origin;
    std::vector<TextRegistry::Entry> entries;
};

// What the pieces of a column laid out, by piece, for the pieces of the last frame.
struct ColumnTexts {
    std::map<std::size_t, PieceTexts> pieces;
};

// A piece reused as a part of the view around the column (see gui/reused_part.h): a
// scroll moves the pieces that stay in or near the view and builds only those that come
// into it. The scroll only places a piece, so the part does not depend on the scroll
// handles the view read. What a piece shows comes from the document, the render state
// (a change of the selection or of an open details block refreshes the window) and the
// reads of its own build.
class PieceElement final : public gui::ReusedPartElement {
public:
    PieceElement(
        std::string key, std::function<gui::AnyElement(gui::App&)> build, TextRegistry* registry, PieceTexts& texts)
        : ReusedPartElement(std::move(key))
        , build_(std::move(build))
        , registry_(registry)
        , texts_(texts)
    {
    }

protected:
    gui::AnyElement build(gui::Window&, gui::App& app) override { return build_(app); }
    void prepaint_replayed(gui::Bounds bounds, gui::Window&, gui::App&) override
    {
        if (registry_)
            record_moved(bounds.origin);
    }
    void prepaint_built(gui::Bounds bounds, gui::Window& window, gui::App& app) override
    {
        const std::size_t first = registry_ ? registry_->entries().size() : 0;
        ReusedPartElement::prepaint_built(bounds, window, app);
        texts_.origin = bounds.origin;
        texts_.entries.clear();
        if (registry_)
            texts_.entries.assign(registry_->entries().begin() + std::ptrdiff_t(first), registry_->entries().end());
    }

private:
    void record_moved(gui::Point origin)
    {
        const gui::Point delta = origin - texts_.origin;
        texts_.origin = origin;
        for (TextRegistry::Entry& entry : texts_.entries) {
            entry.bounds = entry.bounds.offset(delta);
            entry.hitbox.bounds = entry.hitbox.bounds.offset(delta);
            registry_->record(entry);
        }
    }

    std::function<gui::AnyElement(gui::App&)> build_;
    TextRegistry* registry_ = nullptr;
    PieceTexts& texts_;
};

// Cut once per document, details flags and prose options: cutting walks the whole
// document and flattens its long paragraphs.
std::shared_ptr<const std::vector<ColumnPiece>> cut(
    const ParsedDocument& document, const MarkdownRenderOptions& options)
{
    const ProseOptions prose = prose_options(options);
    if (auto pieces = options.state.cut_pieces(document, prose))
        return pieces;
    auto pieces = std::make_shared<const std::vector<ColumnPiece>>(column_pieces(*document, &options.state, prose));
    options.state.keep_cut_pieces(document, prose, pieces);
    return pieces;
}

} // namespace

LazyBlockColumn::LazyBlockColumn(ParsedDocument document, MarkdownRenderOptions options, std::uint64_t seed)
    : document_(std::move(document))
    , pieces_(cut(document_, options))
    , table_columns_(std::make_shared<TableColumnCache>())
    , options_(std::move(options))
    , seed_(seed)
    , heights_(options_.state.block_heights(document_.get(), pieces_->size()))
    , built_flags_(std::make_shared<std::vector<BuiltState>>(pieces_->size(), BuiltState::No))
{
    if (!options_.text_registry)
        return;
    MarkdownRenderOptions collect_options = options_;
    collect_options.text_registry.reset(); // the registry holds this collector
    options_.text_registry->set_collect_missing(
        [document = document_, pieces = pieces_, tables = table_columns_, options = std::move(collect_options), seed,
            built = built_flags_](TextRegistry& registry, std::size_t first, std::size_t last, gui::App& app) {
            constexpr int shift = TextRegistry::kBlockOrdinalShift;
            if ((last >> shift) == 0 || pieces->empty())
                return;
            std::size_t from = std::max<std::size_t>(first >> shift, 1) - 1;
            std::size_t to = std::min((last >> shift) - 1, pieces->size() - 1);
            for (std::size_t index = from; index <= to; ++index) {
                if ((*built)[index] == BuiltState::Whole)
                    continue;
                auto scratch = std::make_shared<TextRegistry>();
                scratch->begin_block(index);
                MarkdownRenderOptions block_options = options;
                block_options.text_registry = scratch;
                (void)render_piece(*document, (*pieces)[index], index, *tables, block_options, seed, app);
                // Of a run built without some columns, only the cells left out.
                std::unordered_set<std::size_t> present;
                if ((*built)[index] == BuiltState::Part)
                    for (const auto& text : registry.texts())
                        present.insert(text.ordinal);
                for (const auto& text : scratch->texts())
                    if (!present.contains(text.ordinal))
                        registry.declare(text);
            }
        });
}

void LazyBlockColumn::estimate_missing(float width)
{
    auto columns = std::uint64_t(std::max(0.f, width) / kEstimateCharWidth);
    for (std::size_t i = 0; i < heights_->heights.size(); ++i)
        if (std::isnan(heights_->heights[i])) {
            const ColumnPiece& piece = (*pieces_)[i];
            const Block& block = shown_block(*document_, piece);
            float height = 0;
            if (piece.whole)
                height = estimate_block_height_px(block, columns, piece_depth(piece), line_height_);
            else if (piece.prose)
                height = estimate_prose_piece_height_px(block,
                    std::string_view(*piece.prose->text).substr(piece.first, piece.last - piece.first), columns,
                    piece_depth(piece), line_height_);
            else if (const Inlines* inlines = prose_inlines(block))
                height = estimate_wrapped_inlines_height_px(
                    std::span(*inlines).subspan(piece.first, piece.last - piece.first), columns, piece_depth(piece),
                    line_height_);
            else if (const auto* list = block.as<Block::List>())
                height = estimate_list_items_height_px(*list, piece.first, piece.last, columns, 0, line_height_);
            else if (block.as<Block::Details>())
                height = line_height_; // a summary
            else
                height
                    = estimate_table_rows_height_px(*block.as<Block::Table>(), piece.first, piece.last, line_height_);
            for (const PieceFrame& frame : piece.frames)
                if (frame.opens && frame.kind == PieceFrame::Kind::Quote
                    && is_alert(*frame.holder->as<Block::BlockQuote>()))
                    height += line_height_; // the alert's title
            heights_->heights[i] = height;
            heights_->widths[i] = 0;
        }
}

float LazyBlockColumn::space_before(std::size_t index) const
{
    if (index == 0)
        return 0;
    const ColumnPiece& piece = (*pieces_)[index];
    if (piece.block != (*pieces_)[index - 1].block)
        return gap_ + (shown_block(*document_, piece).as<Block::Heading>() ? kHeadingMargin : 0);
    if (piece.gap_level > 0)
        return 0; // drawn inside the frames
    switch (piece.gap) {
    case ColumnPiece::Gap::None:
        return 0;
    case ColumnPiece::Gap::Item:
        return item_gap_;
    case ColumnPiece::Gap::Block:
        return gap_;
    case ColumnPiece::Gap::Heading:
        return gap_ + kHeadingMargin;
    }
    return gap_;
}

float LazyBlockColumn::total_height() const
{
    const auto& heights = heights_->heights;
    float total = 0;
    for (std::size_t i = 0; i < heights.size(); ++i)
        total += space_before(i) + (std::isnan(heights[i]) ? line_height_ : heights[i]);
    return total;
}

gui::LayoutId LazyBlockColumn::request_layout(gui::Window& window, gui::App&)
{
    gap_ = 0.5f * window.rem_size();
    item_gap_ = 0.25f * window.rem_size();
    line_height_ = 1.25f * window.rem_size();
    auto* self = this;
    return window.request_measured_layout(gui::Style {},
        [self](std::optional<float> known_width, std::optional<float> known_height, gui::AvailableSpace avail_width,
            gui::AvailableSpace) -> gui::Size {
            std::optional<float> width = known_width ? known_width : avail_width.as_definite();
            // Content-size probes get no estimates stored: those would be made for a
            // width the column never has.
            if (width)
                self->estimate_missing(*width);
            float probed = avail_width.kind == gui::AvailableSpace::Kind::MinContent ? 0.f : kNaturalWidth;
            return { width.value_or(probed), known_height.value_or(self->total_height()) };
        });
}

void LazyBlockColumn::prepaint(gui::Bounds bounds, gui::Window& window, gui::App& app)
{
    const float width = bounds.size.width;
    estimate_missing(width);
    auto& heights = heights_->heights;
    auto& widths = heights_->widths;
    const Blocks& blocks = *document_;
    const std::vector<ColumnPiece>& pieces = *pieces_;

    gui::Bounds visible = window.content_mask().value_or(gui::Bounds { {}, window.viewport_size() });
    const float from = visible.top() - bounds.top() - kMargin;
    const float to = visible.bottom() - bounds.top() + kMargin;

    // The first piece reaching into the view, placed by the heights the layout used.
    std::size_t index = 0;
    float y = 0;
    for (; index < pieces.size(); ++index) {
        float bottom = y + space_before(index) + heights[index];
        if (bottom >= from)
            break;
        y = bottom;
    }

    // From there on the pieces follow their measured heights, so none overlap even
    // when the estimates were off.
    bool changed = false;
    built_.clear();
    std::fill(built_flags_->begin(), built_flags_->end(), BuiltState::No);
    gui::LayoutEngine& engine = window.layout_engine();
    auto& texts = window.element_state<ColumnTexts>(gui::ElementId("markdown-lazy-column-texts", std::int64_t(seed_)));
    const std::size_t first_index = index;
    for (; index < pieces.size(); ++index) {
        const float top = y + space_before(index);
        if (top > to)
            break;
        ShownWidth shown { *heights_, width };
        auto build = [&, index](gui::App& app) {
            if (options_.text_registry)
                options_.text_registry->begin_block(index);
            return render_piece(blocks, pieces[index], index, *table_columns_, options_, seed_, app, &shown);
        };
        auto part = std::make_unique<PieceElement>(fmt::format("markdown-piece-{}-{}", seed_, index), std::move(build),
            options_.text_registry.get(), texts.pieces[index]);
        PieceElement& piece = *part;
        gui::AnyElement element(std::move(part));
        gui::LayoutId layout = element.request_layout(window, app);
        const float height = engine.measure(layout, width, std::nullopt).height;
        if (std::abs(height - heights[index]) > kTolerance)
            changed = true;
        heights[index] = height;
        widths[index] = width;
        gui::Point origin { bounds.left(), bounds.top() + top };
        gui::Point laid = engine.bounds(layout).origin;
        window.with_element_offset(origin - laid - window.element_offset(), [&] { element.prepaint(window, app); });
        built_.push_back({ index, std::move(element) });
        // A reused piece declared no texts: a copy builds them as it builds those out of view.
        if (piece.built())
            (*built_flags_)[index] = shown.partial ? BuiltState::Part : BuiltState::Whole;
        y = top + height;
    }
    std::erase_if(texts.pieces, [&](const auto& entry) { return entry.first < first_index || entry.first >= index; });

    auto& fresh = window.element_state<FreshStates>(gui::ElementId("markdown-lazy-column"));
    const bool was_fresh = std::exchange(heights_->fresh, false);
    fresh.frames = was_fresh ? fresh.frames + 1 : 0;
    if (changed && fresh.frames <= 1)
        window.redraw_around();
}

void LazyBlockColumn::paint(gui::Bounds, gui::Window& window, gui::App& app)
{
    for (auto& built : built_)
        built.element.paint(window, app);
}

} // namespace gfm_markdown_viewer

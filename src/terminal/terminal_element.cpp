/*
 * Draws a snapshot of the terminal screen as a GUI element and turns pointer events into cell
 * positions for the view. In a frame, request_layout asks for the whole available area; prepaint
 * works out how many cells fit, tells the view, takes its snapshot and gets laid-out rows from the
 * cache; paint draws them and registers the mouse listeners. Painting and the listeners rely on
 * the rows, line height and hitbox that prepaint stored, so prepaint must come first. The cache
 * can be shared between elements, so a row with unchanged cells need not be laid out again.
 */
#include "terminal/terminal_element.h"

#include "gui/scene.h"
#include "terminal/terminal_view.h"

#include <algorithm>
#include <cmath>

namespace terminal::terminal_element {

namespace {

using core::CellFlag;
using core::has_flag;

constexpr float kDimAlpha = 0.72f;
// Translucent because the block is painted over the finished text, which has to show through.
constexpr float kBlockCursorAlpha = 0.35f;

gui::Hsla to_gui(colors::Hsla color)
{
    return { color.h, color.s, color.l, color.a };
}

// The style one column paints with; equal neighbours share a run.
struct ColumnStyle {
    bool bold = false;
    bool italic = false;
    gui::Hsla foreground;
    // Empty where the colour equals the palette's background, which paint() has already filled in.
    std::optional<gui::Hsla> background;
    std::optional<gui::Underline> underline;
    std::optional<gui::Strikethrough> strikethrough;

    bool operator==(const ColumnStyle&) const = default;
};

// Turns a cell's flags and colours into what is painted. A null cell, meaning a column the
// snapshot has no cell for, gets the default foreground and nothing else.
ColumnStyle style_of(
    const session::TerminalCellSnapshot* cell, const ScreenSnapshot& snapshot, const colors::TerminalPalette& palette)
{
    ColumnStyle style;
    if (!cell) {
        style.foreground = to_gui(palette.resolve(core::NamedColor::Foreground, snapshot.colors));
        return style;
    }
    gui::Hsla foreground = to_gui(palette.resolve(cell->foreground, snapshot.colors));
    gui::Hsla background = to_gui(palette.resolve(cell->background, snapshot.colors));
    // The swap comes before dimming, so on an inverse cell the colour now used for the text is the
    // one that fades.
    if (has_flag(cell->flags, CellFlag::Inverse))
        std::swap(foreground, background);
    if (has_flag(cell->flags, CellFlag::Dim))
        foreground = foreground.opacity(kDimAlpha);
    style.foreground = foreground;
    style.bold = has_flag(cell->flags, CellFlag::Bold);
    style.italic = has_flag(cell->flags, CellFlag::Italic);
    constexpr core::CellFlags kUnderlines = std::uint16_t(CellFlag::Underline)
        | std::uint16_t(CellFlag::DoubleUnderline) | std::uint16_t(CellFlag::Undercurl)
        | std::uint16_t(CellFlag::DottedUnderline) | std::uint16_t(CellFlag::DashedUnderline);
    // An explicit underline colour is taken as it is; without one the line follows the text
    // colour, swapped and dimmed like it.
    const auto line_color
        = cell->underline_color ? to_gui(palette.resolve(*cell->underline_color, snapshot.colors)) : foreground;
    if ((cell->flags & kUnderlines) != 0)
        style.underline = gui::Underline { line_color, 1, has_flag(cell->flags, CellFlag::Undercurl) };
    else if (cell->hyperlink)
        style.underline = gui::Underline { line_color, 1, false }; // links show as links
    if (has_flag(cell->flags, CellFlag::Strikeout))
        style.strikethrough = gui::Strikethrough { foreground, 1 };
    if (background != to_gui(palette.background))
        style.background = background;
    return style;
}

} // namespace

// Counts the whole cells that fit, from `minimum` to 65535; `cell` must be above zero. With cells
// of 8 and a minimum of 12, 100 pixels give 12.5 and so 12, while 50 pixels are first raised to 96
// and give 12 as well. A negative width counts as zero.
std::uint16_t cells_that_fit(float available, float cell, std::uint16_t minimum)
{
    const float count = std::max(std::max(available, 0.f), float(minimum) * cell) / cell;
    // Just above the quotient first, so a width of exactly n cells gives n after rounding.
    const float floored = std::floor(std::nextafter(count, std::numeric_limits<float>::infinity()));
    return std::uint16_t(std::clamp(floored, float(minimum), 65535.f));
}

// Resolves the family once, so the metrics and the fonts built in layout_row name the same one.
// The metrics come from the plain face and serve bold and italic text too, which keeps a row's
// columns on one grid.
RowFont row_font(const gui::TextStyle& style, gui::TextSystem& text_system)
{
    std::string family = text_system.resolve_family(style.font_family);
    const gui::CellMetrics metrics = gui::cell_metrics(gui::Font { family }, style.font_size);
    return { std::move(family), style.font_size, metrics };
}

namespace {

// Whether two cells (null: no cell) paint with one style: the fields `style_of` reads.
// Neighbouring cells mostly do, and comparing them costs less than resolving colours.
bool same_style(const session::TerminalCellSnapshot* a, const session::TerminalCellSnapshot* b)
{
    if (!a || !b)
        return a == b;
    // Has to cover whatever style_of reads from a cell: a field left out would let a column take
    // over its left neighbour's style. Links count by presence alone, since two different links
    // paint alike.
    return a->flags == b->flags && a->foreground == b->foreground && a->background == b->background
        && a->underline_color == b->underline_color && bool(a->hyperlink) == bool(b->hyperlink);
}

} // namespace

// Lays out one row from `table`, which holds the cell or null for each column and needs at least
// `snapshot.columns` entries. Backgrounds become merged column ranges; the rest becomes glyphs
// that index a list of styles. `row` is just recorded, and the caller fills in the prepared text.
RowLayout layout_row(const ScreenSnapshot& snapshot, const std::vector<const session::TerminalCellSnapshot*>& table,
    std::size_t row, const colors::TerminalPalette& palette, const RowFont& font)
{
    RowLayout layout;
    layout.row_index = row;
    layout.columns = snapshot.columns;
    auto line = std::make_shared<gui::CellTextLine>();
    line->font_size = font.size;
    line->metrics = font.metrics;
    line->columns = std::uint32_t(snapshot.columns);
    line->glyphs.reserve(snapshot.columns);
    std::vector<ColumnStyle> styles;
    styles.reserve(16);
    line->styles.reserve(16);
    // The style of the column before, looked up again only where a cell's style differs.
    const session::TerminalCellSnapshot* styled = nullptr;
    // Needed beside `styled`, where null also stands for a column without a cell: a row starting
    // with such a column would otherwise skip style_of.
    bool have_style = false;
    ColumnStyle column_style;
    std::optional<std::uint16_t> style_index; // `column_style`'s index in the line, once it has one
    for (std::size_t column = 0; column < snapshot.columns; ++column) {
        const auto* cell = table[column];
        if (!have_style || !same_style(cell, styled)) {
            column_style = style_of(cell, snapshot, palette);
            style_index.reset();
            styled = cell;
            have_style = true;
        }
        if (column_style.background) {
            // Painted as cell rectangles, under the selection.
            auto& backgrounds = layout.backgrounds;
            // `end` is exclusive, so a range ending at this column touches it. Columns 3, 4 and 5
            // in one colour grow {3, 4} to {3, 5} and then {3, 6}, painted as one rectangle.
            if (!backgrounds.empty() && backgrounds.back().end == column
                && backgrounds.back().color == *column_style.background)
                backgrounds.back().end = column + 1;
            else
                backgrounds.push_back({ column, column + 1, *column_style.background });
        }
        // A wide character's second column has no cell of its own.
        const bool wide
            = cell && has_flag(cell->flags, CellFlag::WideChar) && column + 1 < snapshot.columns && !table[column + 1];
        // A hidden cell loses its character but keeps its background and its lines.
        char32_t character = !cell || has_flag(cell->flags, CellFlag::Hidden) ? U' ' : cell->character;
        if (character < U' ' || (character >= 0x7f && character < 0xa0))
            character = U' ';
        // Blanks need a glyph only to carry a line under or through them.
        if (character != U' ' || column_style.underline || column_style.strikethrough) {
            if (!style_index) {
                // Text styles leave the background out: it is painted apart.
                auto text_style = column_style;
                text_style.background.reset();
                const auto found = std::find(styles.begin(), styles.end(), text_style);
                // `styles` and `line->styles` grow together, so one index fits both. When nothing
                // was found this is the current size, the very index the new entry gets below.
                style_index = std::uint16_t(found - styles.begin());
                if (found == styles.end()) {
                    styles.push_back(text_style);
                    line->styles.push_back(
                        { gui::Font { font.family, text_style.bold ? gui::FontWeight::Bold : gui::FontWeight::Normal,
                              text_style.italic },
                            text_style.foreground, text_style.underline, text_style.strikethrough });
                }
            }
            line->glyphs.push_back({ character, std::uint32_t(column), *style_index, wide });
        }
        // Steps over the spacer column and stretches the character's background across it. For a
        // wide character in column 9 with the range {9, 10}, `column` becomes 10, the range {9,
        // 11}, and the loop goes on at 11.
        if (wide) {
            ++column;
            if (!layout.backgrounds.empty() && layout.backgrounds.back().end == column)
                layout.backgrounds.back().end = column + 1;
        }
    }
    layout.line = std::move(line);
    return layout;
}

// Returns the layouts of the visible rows, laying out anew those whose cells changed since the
// last call. Rows are kept by their place on the screen, so after scrolling a line is compared
// with the one shown there before.
RowLayouts RowCache::rows(
    const ScreenSnapshot& snapshot, const colors::TerminalPalette& palette, const RowFont& font, float line_height)
{
    // These inputs shape a row beyond its cells, so a change in one of them voids the kept rows.
    // The row count is not among them: resizing `rows_` keeps the rows that remain.
    if (!(palette == palette_) || snapshot.colors != colors_ || !(font == font_) || line_height != line_height_
        || snapshot.columns != columns_) {
        rows_.clear();
        palette_ = palette;
        colors_ = snapshot.colors;
        font_ = font;
        line_height_ = line_height;
        columns_ = snapshot.columns;
    }
    // A new vector for each call, so listeners still holding an earlier one keep the rows they
    // were registered with.
    auto layouts = std::make_shared<std::vector<RowLayout>>();
    if (snapshot.rows == 0 || snapshot.columns == 0)
        return layouts;
    rows_.resize(snapshot.rows);
    table_.assign(snapshot.columns, nullptr);
    layouts->reserve(snapshot.rows);
    auto cell = snapshot.cells.begin();
    for (std::size_t row = 0; row < snapshot.rows; ++row) {
        // One pass is enough because the cells are sorted by row. The range from `cell` to `end`
        // is this row's part and may be empty.
        auto end = cell;
        while (end != snapshot.cells.end() && end->row == row)
            ++end;
        Row& kept = rows_[row];
        // An empty part would equal the empty cells of a row not yet filled, hence the separate
        // `set`.
        if (!kept.set || !std::equal(cell, end, kept.cells.begin(), kept.cells.end())) {
            // Copied, so that the next call can compare without needing this snapshot to be alive.
            kept.cells.assign(cell, end);
            // The table is reused, so the pointers of the row laid out before have to go first.
            // They point into `snapshot.cells` and are meant for this call alone.
            std::fill(table_.begin(), table_.end(), nullptr);
            for (auto it = cell; it != end; ++it)
                if (it->column < snapshot.columns)
                    table_[it->column] = &*it;
            kept.layout = layout_row(snapshot, table_, row, palette, font);
            // The text is prepared for one line height, which is why a new height clears the cache
            // above.
            kept.layout.text = gui::prepare_cell_text(kept.layout.line, line_height);
            kept.set = true;
        }
        layouts->push_back(kept.layout);
        cell = end;
    }
    return layouts;
}

// Maps a window position to the cell under it. With `clamp` a position outside is moved to the
// nearest edge; without it there is no result. An empty grid or an advance that is not positive
// gives none either way.
std::optional<TerminalPoint> viewport_point_for_position(
    gui::Bounds bounds, const std::vector<RowLayout>& rows, bool clamp, gui::Point position, float line_height)
{
    if (rows.empty())
        return std::nullopt;
    if (clamp) {
        // Stays half a pixel inside the right edge, so the edge falls in the last column: for
        // bounds from 0 to 320 and an advance of 8, x = 400 becomes 319.5 and column 39. The inner
        // max keeps the limits in order for narrower bounds, as std::clamp requires.
        position.x = std::clamp(position.x, bounds.left(), std::max(bounds.left(), bounds.right() - 0.5f));
        position.y = std::clamp(position.y, bounds.top(), std::max(bounds.top(), bounds.bottom() - 0.5f));
    } else if (!bounds.contains(position)) {
        return std::nullopt;
    }
    const float row_float = std::floor((position.y - bounds.top()) / std::max(line_height, 1.f));
    // Space left below the last row counts as that row.
    const std::size_t row = std::min<std::size_t>(std::size_t(std::max(row_float, 0.f)), rows.size() - 1);
    const auto& layout = rows[row];
    if (layout.columns == 0 || !(layout.advance() > 0))
        return std::nullopt;
    // The cell under the pointer; past the row's end, its last cell.
    const float x = std::max(position.x - bounds.left(), 0.f);
    const float column = std::floor(x / layout.advance());
    // The float is capped before the cast, which is undefined for values a size_t cannot hold.
    return TerminalPoint { layout.row_index, std::min(std::size_t(std::min(column, 65535.f)), layout.columns - 1) };
}

// A cache passed in lets laid-out rows outlive this element; with null the element starts an empty
// one of its own.
TerminalElement::TerminalElement(gui::Entity<terminal_view::TerminalView> view, colors::TerminalPalette palette,
    bool focused, std::shared_ptr<RowCache> cache)
    : view_(std::move(view))
    , palette_(palette)
    , focused_(focused)
    , cache_(cache ? std::move(cache) : std::make_shared<RowCache>())
{
}

gui::LayoutId TerminalElement::request_layout(gui::Window& window, gui::App&)
{
    gui::Style style;
    style.size_full();
    return window.request_layout(style, {});
}

// The view is told the size before its snapshot is read; the other way round, the frame would draw
// a snapshot taken before the view knew the size.
void TerminalElement::prepaint(gui::Bounds bounds, gui::Window& window, gui::App& app)
{
    const gui::TextStyle style = window.text_style();
    const float font_size = style.font_size;
    const float advance = app.text_system().em_advance(gui::Font { style.font_family }, font_size);
    // With an advance of 8.4, programs are told 9 pixels while columns are counted at 8.4: 840
    // pixels then hold 100 columns, not the 93 that 9 would give.
    float cell_width = std::ceil(advance);
    // Written as a negation so that NaN, which fails every comparison, is caught too.
    if (!(cell_width > 0))
        cell_width = 8; // a font that cannot be measured must not fail the frame
    // Columns are drawn at the font's own advance, so they are counted at it too (counted
    // at the whole-pixel cell width they left an empty band at the right); the cell size
    // reported to programs stays in whole pixels.
    const float column_pitch = advance > 0 ? std::min(advance, cell_width) : cell_width;
    const float cell_height = std::round(style.line_height_px(window.rem_size()));
    // Zero, negative and NaN sizes become 1, which keeps the later division by the cell height
    // valid.
    auto to_u16
        = [](float value) { return value > 1 ? std::uint16_t(std::clamp(value, 1.f, 65535.f)) : std::uint16_t(1); };
    const std::uint16_t width = to_u16(cell_width);
    const std::uint16_t height = to_u16(cell_height);
    // At least 12 columns and 4 rows, so a very small element gets a grid larger than its bounds.
    const session::TerminalSize size { cells_that_fit(bounds.size.width, column_pitch, 12),
        cells_that_fit(bounds.size.height, height, 4), width, height };
    view_.update(app, [&](terminal_view::TerminalView& view, gui::Context<terminal_view::TerminalView>& cx) {
        view.sync_bounds(size, cx);
    });
    snapshot_ = view_.read(app).shared_snapshot();

    const RowFont font = row_font(window.text_style(), app.text_system());
    // Uses the rounded height the row count was worked out with, so the rows drawn and the rows
    // counted agree.
    auto rows = cache_->rows(*snapshot_, palette_, font, float(height));
    rows_ = std::move(rows);
    hitbox_ = window.insert_hitbox(bounds);
    window.take_presses(hitbox_);
    line_height_ = float(height);
}

// Paints from back to front: the overall background, then for each row its cell backgrounds,
// selection and text, and last the cursor.
void TerminalElement::paint(gui::Bounds bounds, gui::Window& window, gui::App& app)
{
    window.paint_quad(gui::QuadPrimitive { bounds, {}, to_gui(palette_.background), {}, {} });

    if (hitbox_.is_hovered(window)) {
        auto cursor = gui::CursorStyle::IBeam;
        const auto modifiers = window.modifiers();
        if (modifiers.control && !modifiers.shift) {
            const auto point
                = viewport_point_for_position(bounds, *rows_, false, window.mouse_position(), line_height_);
            if (point) {
                // A search, because the missing spacer cells rule out computing the index from row
                // and column.
                for (const auto& cell : snapshot_->cells) {
                    if (cell.row == point->row && cell.column == point->column && cell.hyperlink)
                        cursor = gui::CursorStyle::PointingHand;
                }
            }
        }
        window.set_cursor_style(cursor, hitbox_);
    }

    const auto& view = view_.read(app);
    const auto& selection = view.selection_range();
    const gui::Hsla selection_color = to_gui(palette_.selection);
    for (const auto& row : *rows_) {
        const gui::Point origin { bounds.left(), bounds.top() + float(row.row_index) * line_height_ };
        for (const auto& background : row.backgrounds) {
            const float left = row.x_for_column(background.first);
            const float right = row.x_for_column(background.end);
            window.paint_quad(gui::QuadPrimitive {
                gui::bounds(origin.x + left, origin.y, right - left, line_height_), {}, background.color, {}, {} });
        }
        if (selection && snapshot_->columns > 0 && row.row_index >= selection->start.row
            && row.row_index <= selection->end.row) {
            // Both ends of the selection are included, and rows between them are covered whole. On
            // 40 columns, a selection from row 8, column 5 to row 9, column 3 paints columns 5–39
            // and then 0–3.
            const std::size_t first = row.row_index == selection->start.row ? selection->start.column : 0;
            const std::size_t last
                = row.row_index == selection->end.row ? selection->end.column : snapshot_->columns - 1;
            if (first <= last && last < snapshot_->columns) {
                const float left = row.x_for_column(first);
                // x_for_column gives a column's left edge, so the right edge of `last` is the left
                // edge of the column after it.
                const float right = row.x_for_column(last + 1);
                window.paint_quad(gui::QuadPrimitive {
                    gui::bounds(origin.x + left, origin.y, right - left, line_height_), {}, selection_color, {}, {} });
            }
        }
        gui::paint_cell_text(row.text, origin, window);
    }
    paint_cursor(bounds, window);
    register_listeners(bounds, window);
}

void TerminalElement::paint_cursor(gui::Bounds bounds, gui::Window& window) const
{
    // Tested before the unfocused shape is chosen below; otherwise a hidden cursor would show as a
    // hollow block.
    if (!snapshot_->cursor_shape || *snapshot_->cursor_shape == core::CursorShape::Hidden)
        return;
    // While scrolled back, the cursor's row can lie past the screen: row 14 on a screen of 10 rows
    // is not drawn.
    if (snapshot_->cursor_row < 0 || std::size_t(snapshot_->cursor_row) >= rows_->size())
        return;
    const auto& row = (*rows_)[std::size_t(snapshot_->cursor_row)];
    std::size_t covered = 1;
    // A cursor on a wide character covers both of its columns.
    for (const auto& cell : snapshot_->cells) {
        if (cell.row == std::size_t(snapshot_->cursor_row) && cell.column == snapshot_->cursor_column
            && has_flag(cell.flags, CellFlag::WideChar))
            covered = 2;
    }
    const float left = bounds.left() + row.x_for_column(snapshot_->cursor_column);
    const float right = bounds.left() + row.x_for_column(snapshot_->cursor_column + covered);
    const float top = bounds.top() + float(snapshot_->cursor_row) * line_height_;
    const float width = right - left;
    const gui::Hsla color = to_gui(palette_.cursor);
    auto fill = [&](float x, float y, float w, float h, gui::Hsla c) {
        window.paint_quad(gui::QuadPrimitive { gui::bounds(x, y, w, h), {}, c, {}, {} });
    };
    auto shape = focused_ ? *snapshot_->cursor_shape : core::CursorShape::HollowBlock;
    switch (shape) {
    case core::CursorShape::Block:
        fill(left, top, width, line_height_, color.opacity(kBlockCursorAlpha));
        break;
    case core::CursorShape::Underline:
        fill(left, top + line_height_ - 2, width, 2, color);
        break;
    case core::CursorShape::Beam:
        fill(left, top, std::min(2.f, width), line_height_, color);
        break;
    case core::CursorShape::HollowBlock:
        fill(left, top, width, 1, color);
        fill(left, top + line_height_ - 1, width, 1, color);
        fill(left, top, 1, line_height_, color);
        fill(right - 1, top, 1, line_height_, color);
        break;
    case core::CursorShape::Hidden:
        break;
    }
}

void TerminalElement::register_listeners(gui::Bounds bounds, gui::Window& window)
{
    using terminal_view::TerminalView;
    using ViewContext = gui::Context<TerminalView>;
    // The listeners run after this paint, so they copy what they need: `[=]` takes these locals by
    // value, while naming `rows_` inside would capture `this`. The weak handle keeps them from
    // holding the view alive, and the shared rows match positions to what was drawn.
    const auto weak = view_.downgrade();
    const auto rows = rows_;
    const float line_height = line_height_;
    const gui::Hitbox hitbox = hitbox_;

    window.on_mouse_event<gui::MouseDownEvent>(
        [=](const gui::MouseDownEvent& event, gui::DispatchPhase phase, gui::Window& window, gui::App& app) {
            if (phase != gui::DispatchPhase::Bubble || !hitbox.is_press_target(window))
                return;
            const auto point = viewport_point_for_position(bounds, *rows, true, event.position, line_height);
            if (!point)
                return;
            (void)weak.update(app, [&](TerminalView& view, ViewContext& cx) {
                window.focus(view.focus_handle());
                view.handle_mouse_down(event.button, *point, event.click_count, event.modifiers, cx);
            });
            window.stop_propagation();
        });
    window.on_mouse_event<gui::MouseMoveEvent>(
        [=](const gui::MouseMoveEvent& event, gui::DispatchPhase phase, gui::Window& window, gui::App& app) {
            if (phase != gui::DispatchPhase::Bubble)
                return;
            const bool hovered = hitbox.is_hovered(window);
            std::optional<TerminalPoint> point;
            // This point is empty outside the element and drives the link under the pointer. The
            // one worked out below is clamped when the pointer is outside, so a drag can go on at
            // the nearest edge cell.
            if (hovered) {
                window.refresh();
                point = viewport_point_for_position(bounds, *rows, false, event.position, line_height);
            }
            bool handled = false;
            (void)weak.update(app, [&](TerminalView& view, ViewContext& cx) {
                view.update_hovered_hyperlink(point, cx);
                if (!view.should_handle_mouse_move(hovered, event.pressed_button, event.modifiers))
                    return;
                const auto target = viewport_point_for_position(bounds, *rows, !hovered, event.position, line_height);
                if (!target)
                    return;
                view.handle_mouse_move(*target, event.pressed_button, event.modifiers, cx);
                handled = true;
            });
            // A move the view did not take goes on to other listeners.
            if (handled)
                window.stop_propagation();
        });
    window.on_mouse_event<gui::ModifiersChangedEvent>(
        [=](const gui::ModifiersChangedEvent&, gui::DispatchPhase, gui::Window& window, gui::App&) {
            if (hitbox.is_hovered(window))
                window.refresh(); // the pointer shape follows the Ctrl key
        });
    window.on_mouse_event<gui::MouseUpEvent>(
        [=](const gui::MouseUpEvent& event, gui::DispatchPhase phase, gui::Window& window, gui::App& app) {
            if (phase != gui::DispatchPhase::Bubble)
                return;
            bool handled = false;
            (void)weak.update(app, [&](TerminalView& view, ViewContext& cx) {
                // There is no hover test up front: a release outside the element, as at the end of
                // a drag, is offered to the view as well, at the nearest cell.
                if (!view.should_forward_mouse_up(event.button, event.modifiers))
                    return;
                const bool hovered = hitbox.is_hovered(window);
                const auto point = viewport_point_for_position(bounds, *rows, !hovered, event.position, line_height);
                if (!point)
                    return;
                view.handle_mouse_up(event.button, *point, event.modifiers, cx);
                handled = true;
            });
            if (handled)
                window.stop_propagation();
        });
    window.on_mouse_event<gui::ScrollWheelEvent>(
        [=](const gui::ScrollWheelEvent& event, gui::DispatchPhase phase, gui::Window& window, gui::App& app) {
            if (phase != gui::DispatchPhase::Bubble || !hitbox.should_handle_scroll(window))
                return;
            const auto point = viewport_point_for_position(bounds, *rows, true, event.position, line_height);
            if (!point)
                return;
            (void)weak.update(app, [&](TerminalView& view, ViewContext& cx) { view.handle_scroll(event, *point, cx); });
            // Unlike moves and releases, a wheel event that maps to a cell is stopped whatever the
            // view does with it.
            window.stop_propagation();
        });
}

} // namespace terminal::terminal_element

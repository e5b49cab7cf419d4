// Lists, tables and collapsible details.

#include <fmt/format.h>

#include <algorithm>

#include "gfm_markdown_viewer/image_render.h"
#include "gfm_markdown_viewer/render_blocks.h"
#include "gfm_markdown_viewer/text_util.h"
#include "gui/div.h"
#include "kit/icon.h"
#include "kit/theme.h"

namespace gfm_markdown_viewer {

namespace {

// The number comes from the item's position in the whole list: start 3 and index 2 give "5.". An
// ordered list shows its number even for task items; a task flag that is present but false gives
// the empty box.
std::string list_marker(const Block::List& list, std::size_t index, const ListItem& item)
{
    if (list.ordered)
        return std::to_string(list.start.value_or(1) + index) + ".";
    if (!item.task)
        return "\xE2\x80\xA2"; // •
    return *item.task ? "[x]" : "[ ]";
}

// Estimates a width in pixels without laying out text: ten characters count as 72, and the same
// ten as inline code as 80. Nodes with children recurse through table_inline_width, so gaps
// between nested pieces count as well. Other kinds of node give 0, which also keeps them from
// earning a gap there.
float inline_width(const Inline& node)
{
    if (const auto* text = node.as<Inline::Text>())
        return float(count_chars(text->text)) * 7.2f;
    if (const auto* code = node.as<Inline::Code>())
        return float(count_chars(code->text)) * 7.2f + 8;
    if (node.as<Inline::Image>())
        return 56;
    if (node.as<Inline::SoftBreak>() || node.as<Inline::LineBreak>())
        return 7.2f;
    if (const auto* link = node.as<Inline::Link>())
        return table_inline_width(link->children);
    if (const auto* strong = node.as<Inline::Strong>())
        return table_inline_width(strong->children);
    if (const auto* emphasis = node.as<Inline::Emphasis>())
        return table_inline_width(emphasis->children);
    if (const auto* strike = node.as<Inline::Strikethrough>())
        return table_inline_width(strike->children);
    return 0;
}

} // namespace

// Adds 4 between neighbouring pieces that have a width. Two characters of text followed by one of
// code give 14.4 + 15.2 + 4 = 33.6; an empty cell gives 0.
float table_inline_width(const Inlines& inlines)
{
    float total = 0;
    std::size_t counted = 0;
    for (const Inline& node : inlines) {
        float width = inline_width(node);
        if (width > 0)
            total += width, ++counted;
    }
    if (counted > 1)
        total += float(counted - 1) * 4;
    return total;
}

gui::AnyElement render_list(
    const Block::List& list, const MarkdownRenderOptions& options, gui::App& app, RenderIds& ids)
{
    return render_list_items(list, 0, list.items.size(), options, app, ids);
}

namespace {

// Shared by render_list_items and render_list_item_frame, so that a list drawn in several pieces
// keeps one indent and one gap.
gui::Div list_frame()
{
    return gui::v_flex().w_full().min_w(gui::px(0)).gap(gui::rems(0.25f)).pl(gui::px(10));
}

// The index must be below the number of items, as it is used unchecked to look up the item for its
// marker.
gui::Div item_row(const Block::List& list, std::size_t index, bool marker, gui::AnyElement body, gui::App& app)
{
    const kit::Theme& theme = kit::Theme::of(app);
    // A hidden marker still takes its width, so the body stays where the item's first
    // piece put it.
    return gui::div()
        .flex_row()
        .w_full()
        .min_w(gui::px(0))
        .items_start()
        .child(gui::div()
                   .flex_none()
                   .pr(gui::px(4))
                   .text_size(gui::rems(0.875f))
                   .text_color(marker ? theme.colors.foreground : gui::transparent_black())
                   .child(list_marker(list, index, list.items[index])))
        .child(gui::div().flex_1().min_w(gui::px(0)).child(std::move(body)));
}

} // namespace

// Draws items [first, last), with last clamped to the list. Markers use the index in the full
// list, so a piece starting at index 10 of a list numbered from 1 begins with "11.".
gui::AnyElement render_list_items(const Block::List& list, std::size_t first, std::size_t last,
    const MarkdownRenderOptions& options, gui::App& app, RenderIds& ids)
{
    gui::Div container = list_frame();
    for (std::size_t i = first; i < std::min(last, list.items.size()); ++i) {
        gui::Div body = gui::v_flex().w_full().min_w(gui::px(0)).gap(gui::rems(0.5f));
        for (const Block& block : list.blocks_of(i))
            body.child(render_block(block, options, 0, app, ids));
        container.child(item_row(list, i, true, std::move(body), app));
    }
    return container;
}

// Frames one item around a body the caller has already built, so a long item can be drawn in
// several pieces: pass marker as true for the first piece and false for the ones that continue it.
gui::AnyElement render_list_item_frame(
    const Block::List& list, std::size_t index, bool marker, gui::AnyElement body, gui::App& app)
{
    return list_frame().child(item_row(list, index, marker, std::move(body), app));
}

// Sizes columns from the header and the first sample_rows rows; a wider row outside the sample
// adds no column. Each column takes its widest sampled cell plus 24, but at least 64: ten plain
// characters give 72 + 24 = 96, five give 60 and so 64.
TableColumns table_columns(const Block::Table& table, std::size_t sample_rows)
{
    const std::size_t sampled = std::min(sample_rows, table.rows.size());
    std::size_t columns = table.header.size();
    for (std::size_t r = 0; r < sampled; ++r)
        columns = std::max(columns, table.rows[r].size());
    TableColumns result;
    // There is at least one column even for a table without cells, which keeps the total at 64 or
    // more; render_table_rows divides by it.
    result.widths.assign(std::max<std::size_t>(columns, 1), 64);
    auto widen = [&](const TableRow& row) {
        for (std::size_t c = 0; c < std::min(row.size(), result.widths.size()); ++c)
            result.widths[c] = std::max(result.widths[c], std::max(64.f, table_inline_width(row[c]) + 24));
    };
    widen(table.header);
    for (std::size_t r = 0; r < sampled; ++r)
        widen(table.rows[r]);
    for (float w : result.widths)
        result.total += w;
    return result;
}

// Draws the table in one piece, measuring all its rows. The scroll id is built from the table's
// address, so it stays the same between renders only while that object stays in place.
gui::AnyElement render_table(
    const Block::Table& table, const MarkdownRenderOptions& options, gui::App& app, RenderIds& ids)
{
    return render_table_rows(table, table_columns(table, table.rows.size()), 0, table.rows.size(),
        fmt::format("markdown-table-scroll-{:x}", reinterpret_cast<std::uintptr_t>(&table)), options, app, ids);
}

gui::AnyElement render_table_rows(const Block::Table& table, const TableColumns& columns, std::size_t first,
    std::size_t last, std::string scroll_id, const MarkdownRenderOptions& options, gui::App& app, RenderIds& ids,
    const TableRunView& view)
{
    const kit::Theme& theme = kit::Theme::of(app);
    const auto& widths = columns.widths;
    const float total = columns.total;
    // Clamped before the frame is chosen below, since reaching the row count is what marks the
    // closing piece.
    last = std::min(last, table.rows.size());

    // Stands in for cells that a short row lacks, so each row still fills all columns. It is
    // static because cells are taken by reference.
    static const TableCell kEmptyCell;
    auto cell = [&](const TableRow& row, std::size_t c, bool header) {
        gui::Div box = gui::div()
                           .flex_basis(gui::relative(widths[c] / total))
                           .flex_grow()
                           .min_w(gui::px(0))
                           .p_y(gui::rems(0.5f))
                           .p_x(gui::rems(0.75f));
        // The last column has no right border because the frame draws that edge.
        if (c + 1 < widths.size())
            box.border_r(gui::px(1)).border_color(theme.colors.border);
        gui::Div content = gui::div().text_size(gui::rems(0.875f)).text_color(theme.colors.foreground);
        if (header)
            content.font_weight(gui::FontWeight::Medium);
        const TableCell& inlines = c < row.size() ? row[c] : kEmptyCell;
        return std::move(box).child(std::move(content).child(render_table_cell_inlines(inlines, options, c, app, ids)));
    };
    // The columns in view are built; each run of columns outside it is one empty box
    // that takes their share of the width.
    auto cells = [&](gui::Div& line, const TableRow& row, bool header) {
        float x = 0;
        for (std::size_t c = 0; c < widths.size();) {
            // A column that only touches the edge of the view counts as outside. With three
            // columns of 100 and a view from 100 to 200, only the middle one is built. The lambda
            // reads x and c by reference, so it tests the current column each time the loops move
            // on.
            auto outside = [&] { return x + widths[c] <= view.from || x >= view.to; };
            if (!outside()) {
                line.child(cell(row, c, header));
                x += widths[c++];
                continue;
            }
            float span = 0;
            const std::size_t start = c;
            for (; c < widths.size() && outside(); x += widths[c++]) {
                span += widths[c];
                // Cells that are not built still use up their text ids and registry ordinals.
                // Otherwise the texts after them would be renumbered whenever horizontal scrolling
                // changed which columns are built. The count therefore has to match what
                // render_table_cell_inlines would have taken.
                const std::size_t texts = table_cell_text_count(c < row.size() ? row[c] : kEmptyCell);
                ids.next_text_id += texts;
                if (options.text_registry)
                    options.text_registry->skip_ordinals(texts);
            }
            // The growth factor is the number of columns replaced, so the empty box gets the spare
            // width those columns would have had and the visible cells stay aligned with other
            // rows.
            line.child(
                gui::div().flex_basis(gui::relative(span / total)).flex_grow(float(c - start)).min_w(gui::px(0)));
        }
    };

    // The minimum width keeps columns from being squeezed below their estimates; in a narrower
    // page the scroller around the frame scrolls instead.
    gui::Div frame = gui::v_flex().min_w(gui::px(total)).border_color(theme.colors.border).overflow_hidden();
    // A table may be drawn as several stacked pieces. Only the piece with row 0 gets the top edge
    // and header, and only the one reaching the last row gets the bottom edge, so inner pieces
    // join without a seam. A table with no rows both opens and closes.
    const bool opens = first == 0;
    const bool closes = last == table.rows.size();
    if (opens && closes)
        frame.border(gui::px(1)).rounded(gui::rems(0.375f));
    else if (opens)
        frame.border_l(gui::px(1)).border_r(gui::px(1)).border_t(gui::px(1)).rounded_t(gui::rems(0.375f));
    else if (closes)
        frame.border_l(gui::px(1)).border_r(gui::px(1)).border_b(gui::px(1)).rounded_b(gui::rems(0.375f));
    else
        frame.border_l(gui::px(1)).border_r(gui::px(1));
    if (opens) {
        gui::Div header
            = gui::div().flex_row().items_stretch().bg(theme.colors.accent.opacity(theme.colors.accent.a * 0.3f));
        cells(header, table.header, true);
        frame.child(std::move(header));
    }
    gui::Div body = gui::v_flex();
    for (std::size_t r = first; r < last; ++r) {
        // The line sits on top of each row, so it also divides the first row of a later piece from
        // the piece above.
        gui::Div line = gui::div().flex_row().items_stretch().border_t(gui::px(1)).border_color(theme.colors.border);
        cells(line, table.rows[r], false);
        body.child(std::move(line));
    }
    frame.child(std::move(body));
    auto scroller = gui::div().id(std::move(scroll_id)).w_full().min_w(gui::px(0)).overflow_x_scroll();
    if (view.scroll)
        scroller.track_scroll(*view.scroll);
    return std::move(scroller).child(std::move(frame));
}

gui::AnyElement render_details_summary(
    const Details& details, std::size_t index, const MarkdownRenderOptions& options, gui::App& app, RenderIds& ids)
{
    const kit::Theme& theme = kit::Theme::of(app);
    // Copied because the click handler below outlives this call and cannot refer to the options.
    MarkdownRenderState state = options.state;
    bool open = state.details_open(index, details.open);
    // This is the flag from the document, not the current state. The handler hands it to
    // toggle_details just as details_open receives it, so both work from the same default for this
    // index.
    bool parsed = details.open;
    gui::Div summary = gui::h_flex()
                           .id(fmt::format("gfm-details-toggle-{}-{}", state.id(), index))
                           .gap(gui::rems(0.5f))
                           .cursor_pointer()
                           .child(kit::icon(open ? "chevron-down" : "chevron-right").size(gui::rems(0.875f)))
                           .child(gui::div()
                                      .whitespace_normal()
                                      .text_size(gui::rems(0.875f))
                                      .font_weight(gui::FontWeight::Medium)
                                      .text_color(theme.colors.foreground)
                                      .child(render_inline_content(details.summary, options, false, app, ids)));
    summary.on_mouse_down(
        gui::MouseButton::Left, [state, index, parsed](const gui::MouseDownEvent&, gui::Window& window, gui::App&) {
            state.toggle_details(index, parsed);
            // Toggling only changes stored state; the refresh is what gets the body drawn or
            // removed. Stopping propagation keeps the click from reaching elements around the
            // summary.
            window.refresh();
            window.stop_propagation();
        });
    return summary;
}

gui::AnyElement render_details(
    const Details& details, const MarkdownRenderOptions& options, std::size_t depth, gui::App& app, RenderIds& ids)
{
    // Taken before the body is rendered, so an outer block is numbered ahead of the ones nested in
    // it. The summary receives this same index, which ties its toggle to the open state read here.
    std::size_t index = ids.take_details_index();
    bool open = options.state.details_open(index, details.open);
    gui::Div column
        = gui::v_flex().gap(gui::rems(0.5f)).child(render_details_summary(details, index, options, app, ids));
    if (open)
        column.child(render_blocks(details.body, options, depth + 1, app, ids));
    return column;
}

} // namespace gfm_markdown_viewer

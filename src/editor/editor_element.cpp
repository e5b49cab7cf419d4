/*
 * Turns the visible rows of an editor pane into shaped text, coloured quads and mouse handlers,
 * once per frame. Prepaint does the computing: it updates the editor's metrics, shapes rows the
 * caches lack, builds decorations, hover state, selection and caret, and then copies the result
 * into a position map. Paint must follow it, since it only draws what prepaint stored and hands
 * that map to the handlers, so a click is resolved against the rows on screen. The caches and
 * metrics belong to the editor and outlive the frame, while everything held in the frame is
 * rebuilt from empty.
 */
#include "editor/editor_element.h"
#include "editor/text_offsets.h"

#include "editor/colors.h"
#include "editor/settings.h"
#include "gui/scene.h"
#include "kit/theme.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace editor {

namespace {

using projection::DocumentLine;
using projection::LineStatus;
using projection::NoNewlineMarker;
using projection::RemovedLine;
using projection::SplitPair;

// A cache may grow to this many entries before prune cuts it down, keeping a margin of
// kCacheWindow on either side of the visible range so that short scrolls need no new shaping.
constexpr size_t kCacheLimit = 200;
constexpr uint64_t kCacheWindow = 50;
constexpr std::string_view kCodeProbe = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
constexpr std::string_view kUiProbe = "the quick brown fox jumps over the lazy dog, with spaces and punctuation. ";
constexpr std::string_view kNoNewlineText = "\\ No newline at end of file";

// Moves a byte index back to the start of its UTF-8 character; bytes of the form 10xxxxxx continue
// a character. In "aé", stored as 61 C3 A9, index 2 becomes 1. An index at or past the end becomes
// the text's size.
size_t floor_char_boundary(std::string_view text, size_t index)
{
    index = std::min(index, text.size());
    while (index > 0 && index < text.size() && (static_cast<unsigned char>(text[index]) & 0xC0) == 0x80)
        --index;
    return index;
}

// Document rows (and, outside the left pane, the new half of pairs) are cached by
// document line; everything else by display row.
std::optional<uint64_t> line_cache_key(const DisplayLine& line, PaneSide side)
{
    if (const auto* doc = std::get_if<DocumentLine>(&line))
        return doc->doc_line;
    if (const auto* pair = std::get_if<SplitPair>(&line); pair && side != PaneSide::Left)
        return pair->doc_line;
    return std::nullopt;
}

// The text comes from the document whenever the row has a line key. In the left pane a pair has no
// key, so it falls through to the branch for its removed text.
std::string row_text(const DisplayLine& line, PaneSide side, const buffer::TextBuffer& text)
{
    if (auto key = line_cache_key(line, side))
        return clean_line_text(text.line_content(*key).value_or(std::string()));
    if (const auto* removed = std::get_if<RemovedLine>(&line))
        return clean_line_text(removed->text.view());
    if (const auto* pair = std::get_if<SplitPair>(&line))
        return clean_line_text(pair->removed_text.view());
    if (std::holds_alternative<NoNewlineMarker>(line))
        return std::string(kNoNewlineText);
    return {};
}

// Gives the average character width in a style: the x position at the probe's end divided by its
// character count. The shaped width stands in if that position is not positive, and the result is
// at least 1, so a font that measures as nothing still gives a usable width.
float probe_width(gui::TextSystem& text_system, std::string_view probe, const gui::TextStyle& style)
{
    auto runs = std::vector { gui::run_for(style, probe.size()) };
    gui::ShapedLine shaped = text_system.shape_line(probe, style.font_size, runs);
    float width = shaped.x_for_index(probe.size());
    if (width <= 0)
        width = shaped.width();
    return std::max(width / static_cast<float>(std::max<size_t>(char_count(probe), 1)), 1.0f);
}

template<typename Map> void prune(Map& cache, uint64_t low, uint64_t high)
{
    if (cache.size() <= kCacheLimit)
        return;
    // The range is half open: an entry at low stays, one at high goes.
    std::erase_if(cache, [&](const auto& entry) { return entry.first < low || entry.first >= high; });
}

} // namespace

// ---- position map ----

std::optional<uint64_t> PositionMap::row_at(float y) const
{
    // scroll_top is counted in rows and may be fractional. With rows 20 high, a top edge at 100
    // and scroll_top 3.5, y = 130 gives 1.5 + 3.5, which is row 5.
    float row = (y - bounds.top()) / effective_row_height(line_height) + scroll_top;
    // The finite check must come before the cast, because NaN passes the comparison with 0 and
    // converting it to an integer is undefined.
    if (row < 0 || !std::isfinite(row))
        return std::nullopt;
    auto r = static_cast<uint64_t>(std::floor(row));
    // The space below the last row counts as that row, so a click under the text still lands
    // somewhere.
    return std::min(r, rows.end > 0 ? rows.end - 1 : 0);
}

std::optional<uint64_t> PositionMap::point_for_position(const buffer::TextBuffer& text, gui::Point point) const
{
    if (!bounds.contains(point))
        return std::nullopt;
    if (text.is_empty())
        return 0;
    auto row = row_at(point.y);
    if (!row)
        return std::nullopt;
    uint64_t line = *row;
    if (projection) {
        // Rows that show removed text, for example, have no document line, so no document offset
        // can be given for them.
        if (*row >= projection->display_to_doc.size() || !projection->display_to_doc[*row])
            return std::nullopt;
        line = *projection->display_to_doc[*row];
    }
    if (line >= text.len_lines())
        return text.len();
    auto shaped = this->shaped.find(*row);
    if (shaped == this->shaped.end())
        return std::nullopt;
    std::string content = text.line_content(line).value_or(std::string());
    // The shaped line answers with a byte index, while document offsets count characters. The
    // index is moved to a character start and the characters before it are counted: byte 3 of
    // "aéb" is character 2.
    size_t index = floor_char_boundary(content, shaped->second.closest_index_for_x(point.x - bounds.left()));
    return text.line_to_char(line) + char_count(std::string_view(content).substr(0, index));
}

std::optional<DisplayCursor> PositionMap::display_cursor_for_position(gui::Point point) const
{
    if (!bounds.contains(point))
        return std::nullopt;
    auto row = row_at(point.y);
    if (!row)
        return std::nullopt;
    size_t index = 0;
    // A row hidden by the decorations has a row text but no shaped line, so its index stays 0 and
    // the cursor goes to column 0.
    if (auto shaped = this->shaped.find(*row); shaped != this->shaped.end())
        index = shaped->second.closest_index_for_x(point.x - bounds.left());
    auto text = row_texts.find(*row);
    if (text == row_texts.end())
        return DisplayCursor { *row, index };
    index = floor_char_boundary(text->second, index);
    return DisplayCursor { *row, char_count(std::string_view(text->second).substr(0, index)) };
}

// ---- element ----

gui::LayoutId EditorElement::request_layout(gui::Window& window, gui::App&)
{
    // The style and rem size are kept from here because shaping happens later, in prepaint. The
    // pane itself has no size of its own and fills its parent.
    text_style_ = window.text_style();
    rem_ = window.rem_size();
    gui::Style style;
    style.width = gui::relative(1);
    style.height = gui::relative(1);
    return window.request_layout(style, {});
}

void EditorElement::prepaint(gui::Bounds bounds, gui::Window& window, gui::App& app)
{
    frame_ = {};
    frame_.bounds = bounds;
    frame_.side = side_;
    muted_ = kit::Theme::of(app).colors.muted_foreground;
    hitbox_ = window.insert_hitbox(bounds);
    window.take_presses(*hitbox_);
    bool focused = editor_.read(app).focus_handle().is_focused(window);
    // Only one pane drives the blinking, so the two panes of a split view do not both report to
    // the same caret.
    if (!secondary_) {
        const bool blink = focused && window.is_window_active();
        editor_.read(app).cursor_blink().update(
            app, [&](CursorBlink& caret, gui::Context<CursorBlink>& cx) { caret.shown(blink, cx); });
    }
    bool caret_visible = editor_.read(app).cursor_blink().read(app).visible();
    // The layout has to come first, since the selection, find matches and caret are placed from
    // the shaped rows it puts in the frame.
    editor_.update(app, [&](Editor& editor, gui::Context<Editor>& cx) {
        layout_pass(editor, cx, window, app);
        if (!secondary_)
            build_caret_and_selection(editor, focused, caret_visible);
    });
    // The map holds copies, because the mouse handlers may still use it after the next prepaint
    // has emptied the frame.
    position_map_ = std::make_shared<PositionMap>(PositionMap {
        frame_.shaped, frame_.row_texts, frame_.bounds, rows_, projection_, frame_.line_height, frame_.scroll_top });
}

void EditorElement::layout_pass(Editor& editor, gui::Context<Editor>& cx, gui::Window& window, gui::App& app)
{
    float line_height = effective_row_height(window.line_height());
    Document& document = *editor.document_;
    uint64_t revision = document.highlight_revision();
    auto dirty_lines = document.drain_dirty_highlight_lines();
    editor.metrics_.line_height = line_height;
    if (!secondary_) {
        editor.metrics_.viewport_height = frame_.bounds.size.height;
        editor.metrics_.viewport_width = frame_.bounds.size.width;
    }
    // The text scrolls sideways inside the pane, whose visible width the scroll handle has
    // been given just before this: comment heights estimated for another width are
    // estimated again.
    (secondary_ ? editor.metrics_.left_pane_width : editor.metrics_.pane_width)
        = editor.scroll_handle_.bounds().size.width;
    if (editor.review_.wrap_columns != editor.review_wrap_columns())
        cx.notify();
    // Lines with changed highlighting lose their shaped text, and the loop below shapes them again
    // in the new colours. The row cache is left alone, since its rows are drawn in one flat colour
    // and take no highlight spans.
    if (editor.seen_highlight_revision_ < revision) {
        for (uint64_t line : dirty_lines)
            editor.line_cache_.erase(line);
        editor.seen_highlight_revision_ = revision;
    }

    // The frame stores only a raw pointer to the projection. This member shares ownership, so the
    // pointer stays valid until paint even if measure_fonts causes a rebuild. The conflict kinds
    // below are held in the same way.
    projection_ = editor.projection();
    const auto& projection = projection_;
    frame_.projection = projection.get();
    frame_.line_height = line_height;
    frame_.scroll_top = editor.scroll_top_;
    frame_.dark = editor.dark_;
    frame_.muted = muted_;
    frame_.doc_line_count = document.len_lines();
    editor.ensure_conflict_cache();
    conflict_kinds_ = editor.conflict_cache_->line_kinds();
    frame_.conflicts = conflict_kinds_.get();
    const buffer::TextBuffer& text = document.buffer();
    RowRange rows
        = editor::visible_rows(editor.display_row_count(), line_height, frame_.bounds.size.height, editor.scroll_top_);
    rows_ = rows;

    measure_fonts(editor, app);

    std::unordered_map<uint64_t, RowWordDiff> word_diffs;
    for (uint64_t row = rows.first; row < rows.end; ++row) {
        auto line = editor.display_line(row);
        if (!line)
            continue;
        auto key = line_cache_key(*line, side_);
        auto& cache = key ? editor.line_cache_ : editor.row_cache_;
        uint64_t cache_key = key.value_or(row);
        auto cached = cache.find(cache_key);
        if (cached == cache.end())
            cached = cache.insert_or_assign(cache_key, shape_row(editor, *line, app)).first;
        frame_.shaped.emplace(row, cached->second);
        frame_.row_texts.emplace(row, row_text(*line, side_, text));
        if (auto diff = word_diff_for_line(row, *line, side_, projection.get(), text, editor.dark_))
            word_diffs.insert_or_assign(row, std::move(*diff));
        // The line is moved away last, as the shaping, the row text and the word diff above still
        // read it.
        frame_.visible.emplace_back(row, std::move(*line));
    }
    // The test keeps the unsigned subtraction from wrapping: first row 120 gives 70, and first row
    // 20 gives 0.
    uint64_t low = rows.first > kCacheWindow ? rows.first - kCacheWindow : 0;
    // Pruning can wait until after the loop and cannot harm this frame, which holds its own copies
    // of the shaped lines. A dropped entry only costs another shaping later.
    prune(editor.line_cache_, low, rows.end + kCacheWindow);
    prune(editor.row_cache_, low, rows.end + kCacheWindow);

    decorations_ = build_decorations(frame_, word_diffs, settings::indent_rainbow_enabled());
    // Hidden rows stay among the visible rows and keep their text. Without a shaped line, paint
    // skips them and they do not count towards the width.
    for (uint64_t row : decorations_.hidden_rows)
        frame_.shaped.erase(row);

    float widest = 0;
    for (const auto& [row, shaped] : frame_.shaped)
        widest = std::max(widest, shaped.width());
    if (frame_.shaped.empty())
        widest = 800;
    // The content width only grows here, so scrolling away from a long line does not shrink it. A
    // frame without any shaped rows counts as 800 wide.
    if (!secondary_)
        editor.metrics_.content_width = std::max(editor.metrics_.content_width, widest);

    if (!secondary_) {
        // Collects one overlay for each change group, placed on its topmost visible row, since
        // rows are visited in order and an id is accepted only once. If a group covers rows 10 to
        // 12 and the view starts at row 11, its overlay is on row 11.
        std::vector<GroupOverlay> overlays;
        std::unordered_set<std::string> seen;
        for (const auto& [row, line] : frame_.visible) {
            std::optional<SharedText> id;
            Staging staging = Staging::None;
            if (const auto* doc = std::get_if<DocumentLine>(&line);
                doc && doc->status == LineStatus::Added && doc->unstaged != Staging::None && doc->group_id) {
                id = doc->group_id;
                staging = doc->unstaged;
            } else if (const auto* pair = std::get_if<SplitPair>(&line); pair && pair->group_id) {
                id = pair->group_id;
                staging = pair->unstaged ? Staging::Unstaged : Staging::Staged;
            } else if (const auto* removed = std::get_if<RemovedLine>(&line); removed && removed->group_id) {
                id = removed->group_id;
                staging = removed->unstaged ? Staging::Unstaged : Staging::Staged;
            }
            if (id && seen.insert(id->str()).second)
                overlays.push_back({ *id, row, staging });
        }
        editor.group_overlays_ = std::move(overlays);
    }
    if (!secondary_ || side_ == PaneSide::Left)
        refresh_hover(editor, cx);
}

// Measures the code and interface fonts afresh on each layout, so a changed font or size reaches
// the editor's metrics without a separate signal.
void EditorElement::measure_fonts(Editor& editor, gui::App& app)
{
    auto& text_system = app.text_system();
    editor.metrics_.char_width = probe_width(text_system, kCodeProbe, text_style_);
    gui::TextStyle interface = text_style_;
    interface.font_family = gui::kUiFontFamily;
    // With a rem of 16 this makes the interface text 14 high.
    interface.font_size = 0.875f * rem_;
    editor.metrics_.ui_char_width = probe_width(text_system, kUiProbe, interface);
    float review_line_height = std::max(std::round(interface.line_height_px(rem_)), 1.0f);
    // Rebuilding the projection is costly compared with measuring, so it happens only when the
    // rounded height really differs. The new height is stored first, so the next frame finds them
    // equal and does not rebuild again.
    if (std::abs(review_line_height - editor.metrics_.review_text_line_height) > 0.05f) {
        editor.metrics_.review_text_line_height = review_line_height;
        if (editor.has_diffs())
            editor.projection_->rebuild_projection();
    }
}

// Builds a list of runs whose lengths add up to the byte length of the shown text, then shapes it.
// Rows with a line key take syntax colours, with the default colour filling the gaps; the other
// rows get one colour throughout.
gui::ShapedLine EditorElement::shape_row(Editor& editor, const DisplayLine& line, gui::App& app) const
{
    const buffer::TextBuffer& text = editor.document_->buffer();
    std::string shown = row_text(line, side_, text);
    std::vector<gui::TextRun> runs;
    // The base run drops the background, underline and strikethrough of the window's style, so the
    // coloured runs copied from it differ only in length and colour.
    gui::TextRun base = gui::run_for(text_style_, 0);
    base.background.reset();
    base.underline.reset();
    base.strikethrough.reset();
    auto run = [&](size_t len, gui::Hsla color) {
        if (len == 0)
            return;
        gui::TextRun r = base;
        r.len = len;
        r.color = color;
        runs.push_back(r);
    };
    if (auto key = line_cache_key(line, side_)) {
        auto highlight = editor.document_->line_highlight(*key);
        std::vector<syntax::HighlightSpan> spans;
        if (highlight.spans)
            spans = *highlight.spans;
        // Spans are fitted to the text really shown: ends past it are cut back, and both ends move
        // to character starts so that no run splits a character. Spans left empty are then
        // dropped.
        for (auto& span : spans) {
            span.start = floor_char_boundary(shown, std::min<size_t>(span.start, shown.size()));
            span.end = floor_char_boundary(shown, std::min<size_t>(span.end, shown.size()));
        }
        std::erase_if(spans, [](const auto& span) { return span.start >= span.end; });
        std::stable_sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
        // Marks how many bytes already have a run. A span starting before it overlaps an earlier
        // one and is skipped whole: for spans 0-3 and 2-5 over 8 bytes, the runs are 3 and 5 long.
        size_t at = 0;
        for (const auto& span : spans) {
            if (span.start < at)
                continue;
            run(span.start - at, text_style_.color);
            run(span.end - span.start,
                colors::highlight_kind(static_cast<uint8_t>(span.kind), editor.dark_, text_style_.color));
            at = span.end;
        }
        run(shown.size() - at, text_style_.color);
    } else if (std::holds_alternative<RemovedLine>(line) || std::holds_alternative<SplitPair>(line)) {
        run(shown.size(), colors::removed_text(editor.dark_));
    } else {
        run(shown.size(), muted_);
    }
    // An empty row still passes one run of length zero, so the shaper is not given an empty list.
    if (runs.empty())
        run(0, text_style_.color), runs.push_back(base);
    return app.text_system().shape_line(shown, text_style_.font_size, runs);
}

// Works out the hovered change group again from the last known mouse position, because scrolling
// or editing can move other rows under a mouse that is standing still. It does nothing during a
// drag selection or when the mouse is outside this pane.
void EditorElement::refresh_hover(Editor& editor, gui::Context<Editor>& cx)
{
    if (editor.mouse_selecting_ || !editor.last_mouse_position_
        || !frame_.bounds.contains(*editor.last_mouse_position_))
        return;
    float row = (editor.last_mouse_position_->y - frame_.bounds.top()) / frame_.line_height + frame_.scroll_top;
    if (row < 0 || frame_.visible.empty())
        return;
    // Below the text the last visible row counts as hovered, matching the limit used by the
    // position map.
    auto r = std::min(static_cast<uint64_t>(std::floor(row)), frame_.visible.back().first);
    std::optional<SharedText> group;
    if (auto line = editor.display_line(r)) {
        if (const auto* doc = std::get_if<DocumentLine>(&*line); doc && doc->status == LineStatus::Added)
            group = doc->group_id;
        else if (const auto* pair = std::get_if<SplitPair>(&*line))
            group = pair->group_id;
        else if (const auto* removed = std::get_if<RemovedLine>(&*line))
            group = removed->group_id;
    }
    // Asking for a redraw only on a change matters here: this runs during layout, so an
    // unconditional request would make each frame cause the next.
    if (group != editor.hovered_group_id_) {
        editor.hovered_group_id_ = std::move(group);
        cx.notify();
    }
}

// Places the find matches, the selection and the caret for the frame just laid out. Old results
// are cleared first, so an early return leaves no caret from the previous frame.
void EditorElement::build_caret_and_selection(Editor& editor, bool focused, bool caret_visible)
{
    selection_.clear();
    caret_.reset();
    find_matches_.clear();
    for (const auto& match : editor.find_matches_) {
        if (!rows_.contains(match.display_row))
            continue;
        auto shaped = frame_.shaped.find(match.display_row);
        auto row_text = frame_.row_texts.find(match.display_row);
        if (shaped == frame_.shaped.end() || row_text == frame_.row_texts.end())
            continue;
        // Match columns count characters while shaped lines are indexed by bytes, hence the
        // conversion through the row's text. A match that ends up with no width is not drawn.
        float a = frame_.text_x(shaped->second, byte_of_column(row_text->second, match.start_column));
        float b = frame_.text_x(shaped->second, byte_of_column(row_text->second, match.end_column));
        if (a < b)
            find_matches_.push_back({ gui::bounds(a, frame_.row_top(match.display_row), b - a, frame_.line_height),
                colors::find_match(editor.dark_) });
    }
    const buffer::TextBuffer& text = editor.document_->buffer();
    // A display selection takes precedence over the document selection. It is kept in rows and
    // columns, so it can also cover rows that have no document line.
    if (editor.display_selection_) {
        const auto& s = *editor.display_selection_;
        selection_ = display_selection_quads(frame_, { s.anchor.row, s.anchor.column, s.head.row, s.head.column });
    } else {
        selection_ = document_selection_quads(frame_, text, editor.selection_.start, editor.selection_.end);
    }
    // The return comes after the selection is built, so an unfocused editor keeps its selection on
    // screen and loses only the caret.
    if (!focused || !caret_visible)
        return;
    std::optional<uint64_t> row;
    size_t index = 0;
    if (editor.display_selection_) {
        const auto& head = editor.display_selection_->head;
        auto found = frame_.row_texts.find(head.row);
        if (found != frame_.row_texts.end()) {
            row = head.row;
            index = byte_of_column(found->second, std::min<uint64_t>(head.column, char_count(found->second)));
        }
    } else {
        // The caret is at the moving end of the selection, which is its start when the selection
        // is reversed. It is limited to the text's length before the line lookup.
        uint64_t head
            = std::min(editor.selection_reversed_ ? editor.selection_.start : editor.selection_.end, text.len());
        uint64_t line = text.char_to_line(head);
        std::optional<uint64_t> display_row = line;
        // A document line may have no display row in the projection, or its row may not be laid
        // out; in both cases no caret is drawn.
        if (frame_.projection)
            display_row = line < frame_.projection->doc_to_display.size() ? frame_.projection->doc_to_display[line]
                                                                          : std::nullopt;
        if (display_row) {
            auto found = frame_.row_texts.find(*display_row);
            if (found != frame_.row_texts.end()) {
                row = display_row;
                // The column is the offset from the line's start: a head at 43 on a line starting
                // at 40 is column 3, which is then turned into a byte index.
                index = byte_of_column(found->second, head - text.line_to_char(line));
            }
        }
    }
    if (row)
        caret_ = caret_quad(frame_, *row, index);
}

void EditorElement::paint(gui::Bounds bounds, gui::Window& window, gui::App& app)
{
    register_handlers(window, app);
    if (hitbox_ && hitbox_->is_hovered(window))
        window.set_cursor_style(gui::CursorStyle::IBeam, *hitbox_);
    // The mask cuts off rows that stick out at the top or bottom when the scroll position is
    // fractional. Within it, later calls draw over earlier ones: row backgrounds lie lowest,
    // matches and selection come above the decorations but under the text, and the caret is on
    // top.
    window.with_content_mask(bounds, [&] {
        paint_quads(window, decorations_.row_backgrounds);
        paint_quads(window, decorations_.gap_lines);
        paint_quads(window, decorations_.word_diffs);
        paint_hatch(window, decorations_.hatch, muted_.opacity(0.35f));
        paint_quads(window, decorations_.conflict_borders);
        paint_quads(window, decorations_.group_borders);
        paint_quads(window, decorations_.indent_guides);
        paint_quads(window, find_matches_);
        paint_quads(window, selection_);
        for (const auto& [row, line] : frame_.visible) {
            auto shaped = frame_.shaped.find(row);
            if (shaped == frame_.shaped.end())
                continue;
            shaped->second.paint({ bounds.left(), frame_.row_top(row) }, frame_.line_height, window);
            if (!shaped->second.text().empty())
                window.record_text(shaped->second.text());
        }
        if (caret_)
            paint_quads(window, { *caret_ });
    });
}

void EditorElement::register_handlers(gui::Window& window, gui::App& app)
{
    if (!hitbox_)
        return;
    gui::Hitbox hitbox = *hitbox_;
    // The handlers hold the editor weakly, so they do not keep it alive, and an update after it
    // has gone is ignored.
    auto weak = editor_.downgrade();
    auto map = position_map_;
    bool primary = !secondary_;
    window.on_mouse_event<gui::ScrollWheelEvent>(
        [weak, hitbox](const gui::ScrollWheelEvent& event, gui::DispatchPhase phase, gui::Window& w, gui::App& app) {
            if (phase != gui::DispatchPhase::Bubble || !hitbox.should_handle_scroll(w))
                return;
            (void)weak.update(
                app, [&](Editor& editor, gui::Context<Editor>& cx) { editor.handle_scroll_wheel(event, cx); });
            // The wheel event ends here, so a scrollable parent does not move along with the
            // editor.
            w.stop_propagation();
        });
    window.on_mouse_event<gui::MouseMoveEvent>(
        [weak, map, primary](const gui::MouseMoveEvent& event, gui::DispatchPhase phase, gui::Window&, gui::App& app) {
            if (phase != gui::DispatchPhase::Bubble)
                return;
            (void)weak.update(app, [&](Editor& editor, gui::Context<Editor>& cx) {
                // Moves are not tested against the hitbox, so a drag goes on being reported after
                // the pointer leaves the pane. In the left pane each move counts as hovering, even
                // while a selection is being dragged.
                if (primary && editor.mouse_selecting())
                    editor.mouse_dragged(event, *map, cx);
                else
                    editor.mouse_moved(event, *map, cx);
            });
        });
    if (secondary_)
        return;
    window.on_mouse_event<gui::MouseDownEvent>([weak, hitbox, map](const gui::MouseDownEvent& event,
                                                   gui::DispatchPhase phase, gui::Window& w, gui::App& app) {
        // A card or button drawn over the text takes its own presses.
        if (phase != gui::DispatchPhase::Bubble || event.button != gui::MouseButton::Left || !hitbox.is_press_target(w))
            return;
        (void)weak.update(app, [&](Editor& editor, gui::Context<Editor>& cx) {
            // Focus is taken before the press is handled, so the editor already has it when the
            // selection changes.
            editor.focus_handle().focus(w);
            editor.mouse_left_down(event, *map, cx);
        });
    });
    window.on_mouse_event<gui::MouseUpEvent>(
        [weak](const gui::MouseUpEvent& event, gui::DispatchPhase phase, gui::Window& w, gui::App& app) {
            // The release is accepted wherever it happens, otherwise a drag let go outside the
            // pane would not end.
            if (phase != gui::DispatchPhase::Bubble || event.button != gui::MouseButton::Left)
                return;
            (void)weak.update(app, [&](Editor& editor, gui::Context<Editor>& cx) { editor.mouse_left_up(w, cx); });
        });
    // Text input is bound to the editor's focus handle, and only by the primary pane, so a split
    // view registers a single handler.
    window.handle_input(editor_.read(app).focus_handle(), make_input_handler(weak, app));
}

} // namespace editor

/*
 * Computes and draws the line-number column of one pane. Layout saves the text style, prepaint
 * turns the visible rows into a frame of labels, rectangles and hatch lines, and paint draws that
 * frame, so the three have to run in this order. The helpers at the top reduce a display row to
 * its tint, label or change group. Paint also registers the mouse handlers, which convert pointer
 * positions back to rows using the row height stored in the frame.
 */
#include "editor/gutter_element.h"

#include "editor/colors.h"
#include "gui/scene.h"
#include "kit/theme.h"

#include <cmath>
#include <unordered_map>

namespace editor {

namespace {

using projection::DisplayLine;
using projection::DocumentLine;
using projection::Gap;
using projection::LineStatus;
using projection::RemovedLine;
using projection::ReviewCommentRow;
using projection::SplitPair;

enum class GroupKind { AddedOnly, RemovedOnly, Mixed };

// How a change group is marked. The kind is empty if the hunk has no added or removed line; the
// edges hold the top and bottom colour and stay empty for unstaged groups.
struct GroupStyle {
    std::optional<GroupKind> kind;
    std::optional<std::pair<gui::Hsla, gui::Hsla>> edges;
};

// Scans the hunk once, ignoring context lines, to learn whether it adds, removes or does both. The
// side matters only for the edges of a staged mixed group.
GroupStyle group_style(const projection::ChangeGroup& group, PaneSide side)
{
    auto green = colors::group_added_edge(), red = colors::group_removed_edge();
    bool added = false, removed = false;
    std::optional<git::diff::DiffLineKind> first;
    for (const auto& line : group.hunk.lines) {
        if (line.kind == git::diff::DiffLineKind::Context)
            continue;
        first = first.value_or(line.kind);
        added |= line.kind == git::diff::DiffLineKind::Added;
        removed |= line.kind == git::diff::DiffLineKind::Removed;
    }
    GroupStyle style;
    if (added && removed)
        style.kind = GroupKind::Mixed;
    else if (added)
        style.kind = GroupKind::AddedOnly;
    else if (removed)
        style.kind = GroupKind::RemovedOnly;
    if (!group.unstaged && style.kind) {
        // The inline view shows both halves in one column, so a mixed group opens with red and
        // closes with green. A split pane shows one half and uses its single colour for both
        // edges.
        if (style.kind == GroupKind::Mixed)
            style.edges = side == PaneSide::Inline ? std::pair { red, green }
                : side == PaneSide::Left           ? std::pair { red, red }
                                                   : std::pair { green, green };
        else
            style.edges = first == git::diff::DiffLineKind::Added ? std::pair { green, green } : std::pair { red, red };
    }
    return style;
}

// An empty result means the row keeps the plain background. A split pair is red on the left and
// green on the right, and has no tint on the inline side.
std::optional<gui::Hsla> row_tint(const DisplayLine& row, PaneSide side, bool dark)
{
    if (const auto* doc = std::get_if<DocumentLine>(&row)) {
        if (doc->status == LineStatus::Added)
            return colors::added_row(dark, doc->staged);
        return std::nullopt;
    }
    if (const auto* removed = std::get_if<RemovedLine>(&row))
        return colors::removed_row(dark, removed->staged);
    if (const auto* pair = std::get_if<SplitPair>(&row)) {
        if (side == PaneSide::Left)
            return colors::removed_row(dark, pair->staged);
        if (side == PaneSide::Right)
            return colors::added_row(dark, pair->staged);
        return std::nullopt;
    }
    // A comment row takes the tint of the change it belongs to: marker 0 is added, 1 is removed,
    // and other values give no tint. A nonzero group marker selects the staged shade.
    if (const auto* review = std::get_if<ReviewCommentRow>(&row)) {
        if (review->change_marker == 0)
            return colors::added_row(dark, review->group_marker != 0);
        if (review->change_marker == 1)
            return colors::removed_row(dark, review->group_marker != 0);
    }
    return std::nullopt;
}

// The returned view points into the row's own id, so the row has to outlive it. Rows without a
// group give an empty result, which lets callers compare neighbouring rows to find where a group
// begins and ends.
std::optional<std::string_view> group_id_of(const std::optional<DisplayLine>& row)
{
    if (!row)
        return std::nullopt;
    const auto* slot = row_group_id(*row);
    if (!slot || !*slot)
        return std::nullopt;
    return (*slot)->view();
}

// Narrower than the group id lookup above: a document line counts only when it is added, and gaps
// and comment rows never count, so pointing at them clears the hover.
std::optional<SharedText> hover_group(const DisplayLine& row)
{
    if (const auto* doc = std::get_if<DocumentLine>(&row); doc && doc->status == LineStatus::Added)
        return doc->group_id;
    if (const auto* pair = std::get_if<SplitPair>(&row))
        return pair->group_id;
    if (const auto* removed = std::get_if<RemovedLine>(&row))
        return removed->group_id;
    return std::nullopt;
}

} // namespace

// Stored line indexes start at zero, so index 0 is shown as "1". An unchanged line can have a
// different number on each side, which is why the left pane uses the old index. A removed line has
// no number in the inline view.
std::string gutter_label(const DisplayLine& row, PaneSide side)
{
    auto number = [](uint64_t index) { return std::to_string(index + 1); };
    if (const auto* doc = std::get_if<DocumentLine>(&row)) {
        if (side != PaneSide::Left)
            return number(doc->doc_line);
        return doc->old_line ? number(*doc->old_line) : std::string();
    }
    if (const auto* pair = std::get_if<SplitPair>(&row)) {
        if (side == PaneSide::Right)
            return number(pair->doc_line);
        if (side == PaneSide::Left)
            return number(pair->old_line);
        return {};
    }
    if (const auto* removed = std::get_if<RemovedLine>(&row); removed && side == PaneSide::Left)
        return number(removed->old_line);
    return {};
}

gui::LayoutId GutterElement::request_layout(gui::Window& window, gui::App&)
{
    text_style_ = window.text_style();
    gui::Style style;
    style.width = gui::relative(1);
    style.height = gui::relative(1);
    return window.request_layout(style, {});
}

// Rebuilds the frame from scratch inside one editor update, so all rows are read from the same
// state. Resetting the frame first means that the early return for an empty range leaves nothing
// old to paint.
void GutterElement::prepaint(gui::Bounds bounds, gui::Window& window, gui::App& app)
{
    frame_ = {};
    muted_ = kit::Theme::of(app).colors.muted_foreground;
    hitbox_ = window.insert_hitbox(bounds);
    float line_height = effective_row_height(window.line_height());
    editor_.update(app, [&](Editor& editor, gui::Context<Editor>&) {
        editor.metrics_.line_height = line_height;
        bool dark = editor.dark_;
        frame_.line_height = line_height;
        frame_.scroll_top = editor.scroll_top_;
        frame_.label_color = colors::line_number(dark);
        // Room for the comment "+" beside the numbers.
        frame_.label_right_padding = editor.review_.create_handler ? 30 : 20;
        const Projection* projection = editor.projection().get();
        uint64_t doc_lines = editor.document_->len_lines();
        RowRange rows
            = editor::visible_rows(editor.display_row_count(), line_height, bounds.size.height, editor.scroll_top_);
        if (rows.empty())
            return;
        // Only the groups on screen: a large file has thousands.
        std::unordered_map<std::string_view, GroupStyle> styles;
        // The scroll position is measured in rows and may be fractional. With a scroll top of 10.5
        // and rows 20 px high, row 12 starts 1.5 rows, or 30 px, below the top.
        auto y
            = [&](uint64_t row) { return bounds.top() + (static_cast<float>(row) - editor.scroll_top_) * line_height; };
        auto full = [&](uint64_t row, gui::Hsla color) {
            return Quad { gui::bounds(bounds.left(), y(row), bounds.size.width, line_height), color };
        };
        // Inline group edges start after the 4 px change stripe. The clamp keeps the width from
        // going negative in a very narrow column.
        float edge_left = side_ == PaneSide::Inline ? bounds.left() + 4 : bounds.left();
        float edge_width = side_ == PaneSide::Inline ? std::max(bounds.size.width - 4, 0.0f) : bounds.size.width;
        auto edge = [&](float top, gui::Hsla color) {
            return Quad { gui::bounds(edge_left, top, edge_width, 1), color };
        };
        // Takes a signed row so that the neighbour above row 0 can be asked for as -1 and simply
        // has no conflict.
        auto conflict_of = [&](int64_t row) -> std::optional<ConflictLineKind> {
            if (row < 0)
                return std::nullopt;
            auto line = editor.display_line(static_cast<uint64_t>(row));
            if (!line)
                return std::nullopt;
            return editor.conflict_kind_for_row(*line);
        };
        // The first and last row, both included, of the current stretch of rows that belong to the
        // other pane. Each stretch is hatched as one block: rows 5 to 7 give a height of 7 - 5 + 1
        // = 3 rows.
        std::optional<std::pair<uint64_t, uint64_t>> run;
        auto flush_run = [&] {
            if (!run)
                return;
            float height = static_cast<float>(run->second - run->first + 1) * line_height;
            auto segments = hatch_segments(y(run->first), height, bounds.left(), bounds.size.width);
            frame_.hatch.insert(frame_.hatch.end(), segments.begin(), segments.end());
            run.reset();
        };

        for (uint64_t row = rows.first; row < rows.end; ++row) {
            auto line = editor.display_line(row);
            if (!line)
                continue;
            if (const auto* gap = std::get_if<Gap>(&*line);
                gap && gap->hidden_start != 0 && gap->hidden_end != doc_lines)
                frame_.gap_rules.push_back(
                    { gui::bounds(bounds.left(), y(row) + 0.5f * line_height, bounds.size.width, 1),
                        muted_.opacity(0.35f) });
            frame_.labels.push_back({ row, gutter_label(*line, side_) });
            bool other_side = !row_shown_on_pane(*line, side_);
            auto conflict = editor.conflict_kind_for_row(*line);
            if (!other_side) {
                // Conflict colours take precedence over change tints. The separator row gets no
                // background at all, not even the tint.
                if (conflict) {
                    if (*conflict != ConflictLineKind::Separator) {
                        bool current = conflict_side(*conflict) == ConflictSide::Current;
                        bool marker
                            = *conflict == ConflictLineKind::StartMarker || *conflict == ConflictLineKind::EndMarker;
                        frame_.row_backgrounds.push_back(full(row,
                            current ? colors::conflict_current_row(dark, marker)
                                    : colors::conflict_incoming_row(dark, marker)));
                    }
                } else if (auto tint = row_tint(*line, side_, dark)) {
                    frame_.row_backgrounds.push_back(full(row, *tint));
                }
            }
            if (conflict && conflict_side(*conflict) != ConflictSide::None) {
                ConflictSide side = conflict_side(*conflict);
                gui::Hsla color = side == ConflictSide::Current ? colors::conflict_current_edge()
                                                                : colors::conflict_incoming_edge(dark);
                auto r = static_cast<int64_t>(row);
                // Neighbours are asked from the editor, not taken from the visible range, so a
                // block cut off by the viewport gets no false edge where it is cut. An edge
                // appears only where the conflict side changes.
                auto above = conflict_of(r - 1), below = conflict_of(r + 1);
                if (!above || conflict_side(*above) != side)
                    frame_.conflict_edges.push_back(
                        { gui::bounds(bounds.left(), y(row), bounds.size.width, 1), color });
                if (!below || conflict_side(*below) != side)
                    frame_.conflict_edges.push_back(
                        { gui::bounds(bounds.left(), y(row) + line_height - 1, bounds.size.width, 1), color });
            }
            if (other_side) {
                // A row extends the stretch only if it follows directly; otherwise the old stretch
                // is drawn and a new one begins.
                if (run && run->second + 1 == row)
                    run->second = row;
                else {
                    flush_run();
                    run = { row, row };
                }
            } else {
                flush_run();
            }
            auto group = group_id_of(line);
            const GroupStyle* style = nullptr;
            if (group && projection) {
                auto found = styles.find(*group);
                // The cache key has to view the projection's own id. The id in the row goes away
                // with the row at the end of this pass, while the projection's stays for the whole
                // loop.
                if (found == styles.end())
                    if (auto entry = projection->groups.find(std::string(*group)); entry != projection->groups.end())
                        found = styles.emplace(entry->first, group_style(entry->second, side_)).first;
                if (found != styles.end())
                    style = &found->second;
            }
            if (side_ == PaneSide::Inline) {
                std::optional<gui::Hsla> stripe;
                // A conflict row takes its stripe from the conflict side, or has none, even if it
                // is also part of a change group.
                if (conflict) {
                    if (conflict_side(*conflict) == ConflictSide::Current)
                        stripe = colors::conflict_current_edge();
                    else if (conflict_side(*conflict) == ConflictSide::Incoming)
                        stripe = colors::conflict_incoming_edge(dark);
                } else if (style && style->kind) {
                    stripe = *style->kind == GroupKind::AddedOnly ? colors::group_added_edge()
                        : *style->kind == GroupKind::RemovedOnly  ? colors::group_removed_edge()
                                                                  : colors::group_mixed_stripe();
                }
                if (stripe)
                    frame_.change_stripes.push_back({ gui::bounds(bounds.left(), y(row), 4, line_height), *stripe });
            }
            if (!conflict && style && style->edges) {
                auto r = static_cast<int64_t>(row);
                // Row 0 has nothing above it, and subtracting from the unsigned row would wrap
                // around. The empty result differs from the group, so the top edge is still drawn.
                auto above = r > 0 ? editor.display_line(row - 1) : std::nullopt;
                if (group_id_of(above) != group)
                    frame_.group_edges.push_back(edge(y(row), style->edges->first));
                // The bottom edge sits on the last pixel inside the row, so it doesn't spill into
                // the next one.
                if (group_id_of(editor.display_line(row + 1)) != group)
                    frame_.group_edges.push_back(edge(y(row) + line_height - 1, style->edges->second));
            }
        }
        // A stretch that reaches the last visible row has no later row to close it.
        flush_run();
    });
}

// The drawing order is the stacking order: row backgrounds lie lowest, edges cover stripes and
// hatching, and the numbers come last. The mask clips rows that are only partly in view.
void GutterElement::paint(gui::Bounds bounds, gui::Window& window, gui::App& app)
{
    window.with_content_mask(bounds, [&] {
        paint_quads(window, frame_.row_backgrounds);
        paint_quads(window, frame_.gap_rules);
        paint_quads(window, frame_.change_stripes);
        paint_hatch(window, frame_.hatch, muted_.opacity(0.35f));
        paint_quads(window, frame_.conflict_edges);
        paint_quads(window, frame_.group_edges);
        register_handlers(window);
        auto& text_system = app.text_system();
        for (const auto& label : frame_.labels) {
            if (label.text.empty())
                continue;
            gui::TextRun run = gui::run_for(text_style_, label.text.size());
            run.color = frame_.label_color;
            // Without its own background the number lets the row tint show through.
            run.background.reset();
            auto shaped = text_system.shape_line(label.text, text_style_.font_size, std::vector { run });
            // Numbers are right-aligned: with a right edge at 100, a width of 16 and a padding of
            // 20, the text starts at 64.
            float x = bounds.right() - shaped.width() - frame_.label_right_padding;
            float top = (static_cast<float>(label.row) - frame_.scroll_top) * frame_.line_height + bounds.top();
            shaped.paint({ x, top }, frame_.line_height, window);
        }
    });
}

// Needs the hitbox from prepaint and does nothing without it. The handlers hold copies and a weak
// handle, so they neither depend on this element nor keep the editor alive.
void GutterElement::register_handlers(gui::Window& window)
{
    if (!hitbox_)
        return;
    gui::Hitbox hitbox = *hitbox_;
    auto weak = editor_.downgrade();
    float line_height = frame_.line_height;
    window.on_mouse_event<gui::MouseMoveEvent>([weak, hitbox, line_height](const gui::MouseMoveEvent& event,
                                                   gui::DispatchPhase phase, gui::Window&, gui::App& app) {
        if (phase != gui::DispatchPhase::Bubble || !hitbox.bounds.contains(event.position))
            return;
        (void)weak.update(app, [&](Editor& editor, gui::Context<Editor>& cx) {
            // The inverse of the row position used in prepaint: 50 px below the top with 20 px
            // rows and a scroll top of 10.5 gives 2.5 + 10.5 = row 13.
            float row = (event.position.y - hitbox.bounds.top()) / line_height + editor.scroll_top();
            // A position above the first row gives a negative value, which must not be cast to an
            // unsigned type; it is passed on as invalid with row 0.
            editor.update_review_comment_create_drag_from_display_line(
                row >= 0, row >= 0 ? static_cast<uint64_t>(std::floor(row)) : 0);
            std::optional<SharedText> group;
            if (row >= 0)
                if (auto line = editor.display_line(static_cast<uint64_t>(std::floor(row))))
                    group = hover_group(*line);
            // Redraws are requested only when the hovered group changes, not on every mouse move.
            if (group != editor.hovered_group_id_) {
                editor.hovered_group_id_ = std::move(group);
                cx.notify();
            }
        });
    });
    window.on_mouse_event<gui::ScrollWheelEvent>(
        [weak, hitbox](const gui::ScrollWheelEvent& event, gui::DispatchPhase phase, gui::Window& w, gui::App& app) {
            if (phase != gui::DispatchPhase::Bubble || !hitbox.should_handle_scroll(w))
                return;
            (void)weak.update(
                app, [&](Editor& editor, gui::Context<Editor>& cx) { editor.handle_scroll_wheel(event, cx); });
            // Keeps handlers further along from reacting to the same wheel event.
            w.stop_propagation();
        });
}

} // namespace editor

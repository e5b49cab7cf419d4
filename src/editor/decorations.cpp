/*
 * Turns the visible rows of one frame into coloured rectangles and line segments, and hands such
 * shapes to the window to be painted. build_decorations walks the visible rows once, choosing
 * tints, rules and guides for each, and then adds the hatching for rows the pane does not show.
 * Selection and caret shapes are built separately from the same FrameRows. Rows are numbered over
 * the whole view, and checks on neighbouring rows look beyond the visible part, so scrolling
 * through a block does not give it a false edge. No state is kept between calls.
 */
#include "editor/decorations.h"
#include "editor/text_offsets.h"

#include "editor/colors.h"
#include "gui/window.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace editor {

namespace {

using projection::DisplayLine;
using projection::DocumentLine;
using projection::Gap;
using projection::LineStatus;
using projection::NoNewlineMarker;
using projection::RemovedLine;
using projection::ReviewCommentRow;
using projection::SplitPair;

Quad full_row(const FrameRows& frame, uint64_t row, gui::Hsla color)
{
    return { gui::bounds(frame.bounds.left(), frame.row_top(row), frame.bounds.size.width, frame.line_height), color };
}

// `y` is the top of a rule one unit high, so a rule along a row's bottom passes row_top +
// line_height - 1 to stay inside that row.
Quad rule(const FrameRows& frame, float y, gui::Hsla color)
{
    return { gui::bounds(frame.bounds.left(), y, frame.bounds.size.width, 1), color };
}

// Goes from row to document line to conflict kind. Rows that show no document line, such as
// removed lines and folds, have no kind even in the middle of a conflict.
std::optional<ConflictLineKind> conflict_kind_of(const FrameRows& frame, const DisplayLine& row)
{
    if (!frame.conflicts)
        return std::nullopt;
    auto line = conflict_line_of_row(row);
    if (!line)
        return std::nullopt;
    auto found = frame.conflicts->find(*line);
    if (found == frame.conflicts->end())
        return std::nullopt;
    return found->second;
}

// The row at `row` of the whole view (not just the visible part).
std::optional<DisplayLine> row_at(const FrameRows& frame, int64_t row)
{
    // The row is signed so that callers can ask for the neighbour above row 0 and get nothing
    // back.
    if (row < 0)
        return std::nullopt;
    auto r = static_cast<uint64_t>(row);
    if (frame.projection) {
        if (r < frame.projection->lines.size())
            return frame.projection->lines[r];
        return std::nullopt;
    }
    // Without a projection, rows and document lines match one to one. The row made here keeps the
    // Plain status and has no group, so it gets neither a change tint nor a group border.
    if (r < frame.doc_line_count)
        return DocumentLine { .doc_line = r, .old_line = r };
    return std::nullopt;
}

// The tint follows the side a change belongs to: added on every pane but the left, removed on
// every pane but the right. An inline pane therefore tints both kinds.
std::optional<gui::Hsla> change_background(const DisplayLine& row, PaneSide side, bool dark)
{
    if (const auto* line = std::get_if<DocumentLine>(&row)) {
        if (line->status == LineStatus::Added && side != PaneSide::Left)
            return colors::added_row(dark, line->staged);
        return std::nullopt;
    }
    if (const auto* removed = std::get_if<RemovedLine>(&row)) {
        if (side != PaneSide::Right)
            return colors::removed_row(dark, removed->staged);
        return std::nullopt;
    }
    // A pair shows its old line on the left and its new line on the right, so the pane alone
    // decides the colour. An inline pane gives it none.
    if (const auto* pair = std::get_if<SplitPair>(&row)) {
        if (side == PaneSide::Left)
            return colors::removed_row(dark, pair->staged);
        if (side == PaneSide::Right)
            return colors::added_row(dark, pair->staged);
        return std::nullopt;
    }
    if (const auto* review = std::get_if<ReviewCommentRow>(&row)) {
        // Comment rows continue the tint of the row they annotate. A change_marker of 2 matches
        // neither test below and leaves the row untinted.
        bool staged = review->group_marker != 0;
        if (review->change_marker == 1 && side != PaneSide::Right)
            return colors::removed_row(dark, staged);
        if (review->change_marker == 0 && side != PaneSide::Left)
            return colors::added_row(dark, staged);
    }
    return std::nullopt;
}

gui::Hsla conflict_background(ConflictLineKind kind, bool dark)
{
    switch (kind) {
    case ConflictLineKind::StartMarker:
        return colors::conflict_current_row(dark, true);
    case ConflictLineKind::Ours:
        return colors::conflict_current_row(dark, false);
    case ConflictLineKind::Theirs:
        return colors::conflict_incoming_row(dark, false);
    case ConflictLineKind::EndMarker:
        return colors::conflict_incoming_row(dark, true);
    // The separator belongs to neither side. build_decorations does not ask for its colour, so the
    // default value returned below is not drawn.
    case ConflictLineKind::Separator:
        break;
    }
    return {};
}

// Colours of the rules above the first row and below the last row of one change group.
struct GroupEdges {
    gui::Hsla top;
    gui::Hsla bottom;
};

// Maps group ids to edge colours. Groups flagged unstaged, and groups with neither added nor
// removed lines, are left out, and an id missing from the map later means no border.
std::unordered_map<std::string, GroupEdges> staged_group_edges(const FrameRows& frame)
{
    std::unordered_map<std::string, GroupEdges> out;
    if (!frame.projection)
        return out;
    for (const auto& [id, group] : frame.projection->groups) {
        if (group.unstaged)
            continue;
        bool added = false, removed = false;
        for (const auto& line : group.hunk.lines) {
            added |= line.kind == git::diff::DiffLineKind::Added;
            removed |= line.kind == git::diff::DiffLineKind::Removed;
        }
        if (!added && !removed)
            continue;
        auto red = colors::group_removed_edge(), green = colors::group_added_edge();
        // In a mixed group the inline view has removed lines above added ones, so the top edge is
        // red and the bottom one green. A split pane shows one side, so both edges take that
        // side's colour.
        if (added && removed) {
            if (frame.side == PaneSide::Inline)
                out[id] = { red, green };
            else if (frame.side == PaneSide::Left)
                out[id] = { red, red };
            else
                out[id] = { green, green };
        } else {
            out[id] = added ? GroupEdges { green, green } : GroupEdges { red, red };
        }
    }
    return out;
}

// A row outside the view and a row without a group both give nullopt. A group that reaches the
// first or last row of the view therefore still differs from its neighbour and gets its border.
std::optional<std::string_view> group_of(const std::optional<DisplayLine>& row)
{
    if (!row)
        return std::nullopt;
    const auto* slot = row_group_id(*row);
    if (!slot || !*slot)
        return std::nullopt;
    return (*slot)->view();
}

// Consecutive rows of the same conflict side form one block. Each row compares itself with the
// rows above and below and draws a rule only where the side changes, so inner rows add nothing.
void add_conflict_borders(const FrameRows& frame, uint64_t row, ConflictLineKind kind, Decorations& out)
{
    ConflictSide side = conflict_side(kind);
    if (side == ConflictSide::None)
        return;
    // A neighbour that is out of range or has no conflict kind counts as None, which ends the
    // block.
    auto side_of = [&](int64_t r) {
        auto line = row_at(frame, r);
        auto k = line ? conflict_kind_of(frame, *line) : std::nullopt;
        return k ? conflict_side(*k) : ConflictSide::None;
    };
    gui::Hsla color
        = side == ConflictSide::Current ? colors::conflict_current_edge() : colors::conflict_incoming_edge(frame.dark);
    auto r = static_cast<int64_t>(row);
    if (side_of(r - 1) != side)
        out.conflict_borders.push_back(rule(frame, frame.row_top(row), color));
    if (side_of(r + 1) != side)
        out.conflict_borders.push_back(rule(frame, frame.row_top(row) + frame.line_height - 1, color));
}

// Gathers consecutive rows hidden on this pane into runs and hatches each run as one area, so
// strokes cross row boundaries unbroken. It also fills hidden_rows.
void add_hatching(const FrameRows& frame, Decorations& out)
{
    // An inline pane shows every kind of row, so there is nothing to hatch.
    if (frame.side == PaneSide::Inline)
        return;
    std::optional<std::pair<uint64_t, uint64_t>> run;
    auto flush = [&] {
        if (!run)
            return;
        float top = frame.row_top(run->first);
        // Both ends of a run are included: rows 4 to 6 give 6 - 4 + 1 = 3 line heights.
        float height = static_cast<float>(run->second - run->first + 1) * frame.line_height;
        auto segments = hatch_segments(top, height, frame.bounds.left(), frame.bounds.size.width);
        out.hatch.insert(out.hatch.end(), segments.begin(), segments.end());
        run.reset();
    };
    for (const auto& [row, line] : frame.visible) {
        if (row_shown_on_pane(line, frame.side)) {
            flush();
            continue;
        }
        out.hidden_rows.push_back(row);
        // Runs grow only when the next hidden row follows directly, which relies on `visible`
        // being in ascending order. A jump in row numbers closes the run and starts another.
        if (run && run->second + 1 == row)
            run->second = row;
        else {
            flush();
            run = { row, row };
        }
    }
    // A run that reaches the last visible row has no shown row after it to close it.
    flush();
}

} // namespace

// Kinds not tested for a side are shown there: split pairs, folds and newline markers appear on
// both panes, and an inline pane shows everything.
bool row_shown_on_pane(const DisplayLine& row, PaneSide side)
{
    if (side == PaneSide::Left) {
        if (const auto* line = std::get_if<DocumentLine>(&row))
            return line->status != LineStatus::Added;
        if (const auto* review = std::get_if<ReviewCommentRow>(&row))
            return !review->is_new_side;
    }
    if (side == PaneSide::Right) {
        if (std::holds_alternative<RemovedLine>(row))
            return false;
        if (const auto* review = std::get_if<ReviewCommentRow>(&row))
            return review->is_new_side;
    }
    return true;
}

// A null pointer means this kind of row cannot carry an id, while a pointer to an empty optional
// means the row is in no group. The pointer leads into `row` and must not outlive it.
const std::optional<git::SharedText>* row_group_id(const DisplayLine& row)
{
    if (const auto* slot = projection::diff_group_slot(row))
        return slot;
    if (const auto* review = std::get_if<ReviewCommentRow>(&row))
        return &review->group_id;
    if (const auto* marker = std::get_if<NoNewlineMarker>(&row))
        return &marker->group_id;
    return nullptr;
}

std::optional<uint64_t> conflict_line_of_row(const DisplayLine& row)
{
    return projection::shown_doc_line(row);
}

std::vector<Segment> hatch_segments(float top, float height, float left, float width)
{
    std::vector<Segment> out;
    float bottom = top + height;
    // Picks the first x at or before left - height for which x + bottom is a multiple of 6, so the
    // first stroke starts far enough left to cover the corner. With top 10, height 20 and left 5,
    // bottom is 30, floor(15 / 6) * 6 = 12 and start is 12 - 30 = -18. Strokes may run past the
    // left and right edges, as they are not cut here.
    float start = std::floor((bottom + left - height) / 6.0f) * 6.0f - bottom;
    for (float x = start; x < left + width + height; x += 6.0f)
        out.push_back({ { x, bottom }, { x + height, top } });
    return out;
}

// Four spaces give {0,2} and {2,4}. A space and then a tab give the single level {0,2}, and a lone
// third space after a full level gives no level of its own.
std::vector<std::pair<size_t, size_t>> indent_levels(std::string_view text)
{
    std::vector<std::pair<size_t, size_t>> out;
    size_t column = 0, level_start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A tab moves to the next even column: from column 0 or 1 to 2, from 2 or 3 to 4. It
        // therefore always completes a level, while a space does so only at every second column.
        if (text[i] == ' ')
            ++column;
        else if (text[i] == '\t')
            column = (column / 2 + 1) * 2;
        else
            break;
        if (column % 2 == 0) {
            out.push_back({ level_start, i + 1 });
            level_start = i + 1;
        }
    }
    return out;
}

Decorations build_decorations(
    const FrameRows& frame, const std::unordered_map<uint64_t, RowWordDiff>& word_diffs, bool indent_rainbow)
{
    Decorations out;
    auto group_edges = staged_group_edges(frame);
    gui::Hsla gap_color = frame.muted.opacity(0.35f);
    for (const auto& [row, line] : frame.visible) {
        bool shown = row_shown_on_pane(line, frame.side);
        // A row may lack a text or a laid-out line. Shapes that need character positions are then
        // skipped, while tints and rules, which need only the row number, are still made.
        auto shaped = frame.shaped.find(row);
        auto text = frame.row_texts.find(row);
        auto conflict = conflict_kind_of(frame, line);

        if (indent_rainbow && shown && shaped != frame.shaped.end() && text != frame.row_texts.end()) {
            auto levels = indent_levels(text->second);
            for (size_t level = 0; level < levels.size(); ++level) {
                float a = frame.text_x(shaped->second, levels[level].first);
                float b = frame.text_x(shaped->second, levels[level].second);
                // Skips levels that take up no width on screen.
                if (!(a < b))
                    continue;
                gui::Hsla color = colors::indent_guide(level, frame.dark);
                float top = frame.row_top(row);
                out.indent_guides.push_back({ gui::bounds(a, top, b - a, frame.line_height), color });
                gui::Hsla edge = color;
                // The edge is slightly stronger than its fill but capped: a fill alpha of 0.10
                // gives 0.16, and 0.25 gives 0.28 instead of 0.31. It is pushed after the fill
                // because paint_quads paints in list order.
                edge.a = std::min(color.a + 0.06f, 0.28f);
                out.indent_guides.push_back({ gui::bounds(a, top, 1, frame.line_height), edge });
            }
        }

        // A conflict takes precedence over a change. Its rows get no change tint or group border,
        // even on the separator, which has no tint at all.
        if (conflict) {
            if (shown && *conflict != ConflictLineKind::Separator)
                out.row_backgrounds.push_back(full_row(frame, row, conflict_background(*conflict, frame.dark)));
            add_conflict_borders(frame, row, *conflict, out);
        } else if (auto tint = change_background(line, frame.side, frame.dark)) {
            out.row_backgrounds.push_back(full_row(frame, row, *tint));
        }

        if (const auto* gap = std::get_if<Gap>(&line)) {
            // Only a fold with shown lines on both sides gets a separator. In a document of 100
            // lines, hiding [20,50) draws one through the middle of the row, while [0,20) and
            // [80,100) do not.
            if (gap->hidden_start != 0 && gap->hidden_end != frame.doc_line_count)
                out.gap_lines.push_back(rule(frame, frame.row_top(row) + 0.5f * frame.line_height, gap_color));
        }

        if (!conflict) {
            if (auto id = group_of(line)) {
                if (auto edges = group_edges.find(std::string(*id)); edges != group_edges.end()) {
                    auto r = static_cast<int64_t>(row);
                    // Ids are compared by content, so a border appears only where the neighbouring
                    // row belongs to another group or to none.
                    if (group_of(row_at(frame, r - 1)) != id)
                        out.group_borders.push_back(rule(frame, frame.row_top(row), edges->second.top));
                    if (group_of(row_at(frame, r + 1)) != id)
                        out.group_borders.push_back(
                            rule(frame, frame.row_top(row) + frame.line_height - 1, edges->second.bottom));
                }
            }
        }

        if (auto diff = word_diffs.find(row); diff != word_diffs.end() && shaped != frame.shaped.end()) {
            for (const auto& [a, b] : diff->second.ranges) {
                float xa = frame.text_x(shaped->second, a), xb = frame.text_x(shaped->second, b);
                // Drops ranges that are empty or reversed, as well as those that cover no width.
                if (a < b && xa < xb)
                    out.word_diffs.push_back(
                        { gui::bounds(xa, frame.row_top(row), xb - xa, frame.line_height), diff->second.color });
            }
        }
    }
    add_hatching(frame, out);
    return out;
}

std::vector<Quad> display_selection_quads(const FrameRows& frame, const DisplaySelectionEnds& selection)
{
    std::vector<Quad> out;
    std::pair<uint64_t, uint64_t> a { selection.anchor_row, selection.anchor_column };
    std::pair<uint64_t, uint64_t> b { selection.head_row, selection.head_column };
    if (a == b)
        return out;
    // Pairs compare by row first and then by column, so a selection dragged upwards ends up in
    // reading order too.
    if (b < a)
        std::swap(a, b);
    uint64_t last_row = b.first;
    // An end at column 0 covers nothing of its row. From (3,4) to (5,0) only rows 3 and 4 are
    // painted, and row 4 runs to its full length because it is not b.first.
    if (b.second == 0 && b.first > a.first)
        --last_row;
    gui::Hsla color = colors::selection(frame.dark);
    for (uint64_t row = a.first; row <= last_row; ++row) {
        auto text = frame.row_texts.find(row);
        auto shaped = frame.shaped.find(row);
        if (text == frame.row_texts.end() || shaped == frame.shaped.end())
            continue;
        size_t count = char_count(text->second);
        // Columns are limited to the row's character count, so ends that lie beyond a short row
        // stop at its end.
        size_t from = row == a.first ? std::min<size_t>(a.second, count) : 0;
        size_t to = row == b.first ? std::min<size_t>(b.second, count) : count;
        float x0 = frame.text_x(shaped->second, byte_of_column(text->second, from));
        float x1 = frame.text_x(shaped->second, byte_of_column(text->second, to));
        float width = std::max(0.0f, x1 - x0);
        // An empty row inside the selection still gets a narrow strip, so the selection does not
        // seem to break there.
        if (row != last_row && width == 0)
            width = 4;
        out.push_back({ gui::bounds(x0, frame.row_top(row), width, frame.line_height), color });
    }
    return out;
}

std::vector<Quad> document_selection_quads(
    const FrameRows& frame, const buffer::TextBuffer& text, uint64_t start, uint64_t end)
{
    std::vector<Quad> out;
    if (start >= end)
        return out;
    // `end` is limited first, so that a start beyond the text is then pulled back to the same
    // limit.
    end = std::min(end, text.len());
    start = std::min(start, end);
    gui::Hsla color = colors::selection(frame.dark);
    uint64_t first_line = text.char_to_line(start), last_line = text.char_to_line(end);
    // Only visible rows showing a selected line are entered, so selected lines that are folded
    // away or scrolled out find no row below and are skipped.
    std::unordered_map<uint64_t, uint64_t> rows_of_lines;
    for (const auto& [row, line] : frame.visible)
        if (auto doc = projection::shown_doc_line(line); doc && *doc >= first_line && *doc <= last_line)
            rows_of_lines.emplace(*doc, row);
    for (uint64_t line = first_line; line <= last_line; ++line) {
        auto found = rows_of_lines.find(line);
        if (found == rows_of_lines.end())
            continue;
        uint64_t row = found->second;
        auto shaped = frame.shaped.find(row);
        if (shaped == frame.shaped.end())
            continue;
        auto range = text.line_range(line);
        if (!range)
            continue;
        // Turns document offsets into columns of this line. For a line [100,120) and a selection
        // [110,130), the columns are 10 to 20. Neither subtraction can go below zero, because the
        // loop stays between the lines holding `start` and `end`.
        uint64_t from = std::max(start, range->first) - range->first;
        uint64_t to = std::min(range->second, end) - range->first;
        auto row_text = frame.row_texts.find(row);
        std::string_view chars = row_text == frame.row_texts.end() ? std::string_view() : row_text->second;
        float x0 = frame.text_x(shaped->second, byte_of_column(chars, from));
        float x1 = frame.text_x(shaped->second, byte_of_column(chars, to));
        float width = std::max(0.0f, x1 - x0);
        // Selected characters without any width, such as a lone line break, still get a visible
        // strip.
        if (to > from && width == 0)
            width = 4;
        out.push_back({ gui::bounds(x0, frame.row_top(row), width, frame.line_height), color });
    }
    return out;
}

// Gives nothing when the row has not been laid out, since the caret's x comes from the shaped
// line.
std::optional<Quad> caret_quad(const FrameRows& frame, uint64_t row, size_t index)
{
    auto shaped = frame.shaped.find(row);
    if (shaped == frame.shaped.end())
        return std::nullopt;
    float x = frame.text_x(shaped->second, index);
    return Quad { gui::bounds(x, frame.row_top(row), 2.0f, frame.line_height), colors::caret() };
}

// Paints in list order, so later rectangles cover earlier ones where they overlap.
void paint_quads(gui::Window& window, const std::vector<Quad>& quads)
{
    for (const auto& quad : quads) {
        gui::QuadPrimitive primitive;
        primitive.bounds = quad.bounds;
        primitive.background = quad.color;
        window.paint_quad(primitive);
    }
}

void paint_hatch(gui::Window& window, const std::vector<Segment>& segments, gui::Hsla color)
{
    for (const auto& [a, b] : segments)
        window.paint_path({ a, b }, color, 1.0f);
}

} // namespace editor

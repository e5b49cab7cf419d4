#pragma once

// Everything the text element draws around and under the text of the visible rows:
// indent guides, tints of changed and conflicting rows, rules around conflict blocks and
// staged change groups, separators on folded runs, changed-word tints, hatching over
// rows that belong to the other side of a split view, the selection and the caret. Built
// once per frame from plain inputs as rectangles and line segments in window space.

#include "buffer/text_buffer.h"
#include "editor/conflict_kinds.h"
#include "editor/display_line.h"
#include "editor/projection.h"
#include "editor/scroll.h"
#include "editor/word_diff.h"
#include "gui/color.h"
#include "gui/geometry.h"
#include "gui/text_system.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace gui {
class Window;
}

namespace editor {

struct Quad {
    gui::Bounds bounds;
    gui::Hsla color;
    bool operator==(const Quad&) const = default;
};

// One straight stroke of a hatch pattern.
using Segment = std::pair<gui::Point, gui::Point>;

// Whether a row is drawn on a pane: the left pane hides added rows and new-side
// comments, the right pane removed rows and old-side comments.
bool row_shown_on_pane(const projection::DisplayLine& row, PaneSide side);

// The change-group id a row carries, if any.
const std::optional<git::SharedText>* row_group_id(const projection::DisplayLine& row);

// The document line of a row for conflict lookups: document and paired rows only.
std::optional<uint64_t> conflict_line_of_row(const projection::DisplayLine& row);

struct FrameRows {
    gui::Bounds bounds;
    float line_height = kDefaultRowHeight;
    float scroll_top = 0;
    PaneSide side = PaneSide::Inline;
    bool dark = true;
    std::vector<std::pair<uint64_t, projection::DisplayLine>> visible;
    std::unordered_map<uint64_t, std::string> row_texts;
    std::unordered_map<uint64_t, gui::ShapedLine> shaped;
    const projection::Projection* projection = nullptr;
    const ConflictLineKinds* conflicts = nullptr;
    uint64_t doc_line_count = 0;
    gui::Hsla muted;

    float row_top(uint64_t row) const { return bounds.top() + (static_cast<float>(row) - scroll_top) * line_height; }
    // x of byte `index` of a shaped row, in window space.
    float text_x(const gui::ShapedLine& line, size_t index) const { return bounds.left() + line.x_for_index(index); }
};

struct Decorations {
    std::vector<Quad> indent_guides;
    std::vector<Quad> row_backgrounds;
    std::vector<Quad> gap_lines;
    std::vector<Quad> word_diffs;
    std::vector<Quad> conflict_borders;
    std::vector<Quad> group_borders;
    std::vector<Segment> hatch;
    // Rows not shown on this pane (their text, selection and caret are not drawn).
    std::vector<uint64_t> hidden_rows;
};

Decorations build_decorations(
    const FrameRows& frame, const std::unordered_map<uint64_t, RowWordDiff>& word_diffs, bool indent_rainbow);

// Diagonal strokes over rows [first, last] on the lines x + y = 6k, so patterns meet
// seamlessly across runs, panes and scroll positions.
std::vector<Segment> hatch_segments(float top, float height, float left, float width);

// Paints filled rectangles, or hatch strokes one pixel wide, in the window's current frame.
void paint_quads(gui::Window& window, const std::vector<Quad>& quads);
void paint_hatch(gui::Window& window, const std::vector<Segment>& segments, gui::Hsla color);

// The byte ranges of each indent level of `text` (pairs of spaces, tabs to the next
// even column).
std::vector<std::pair<size_t, size_t>> indent_levels(std::string_view text);

// The selection rectangles: of a display selection (row and column ends) or of a
// document selection (character offsets), on visible, laid-out rows.
struct DisplaySelectionEnds {
    uint64_t anchor_row = 0, anchor_column = 0, head_row = 0, head_column = 0;
};
std::vector<Quad> display_selection_quads(const FrameRows& frame, const DisplaySelectionEnds& selection);
std::vector<Quad> document_selection_quads(
    const FrameRows& frame, const buffer::TextBuffer& text, uint64_t start, uint64_t end);

// The caret at byte `index` of a visible, laid-out row.
std::optional<Quad> caret_quad(const FrameRows& frame, uint64_t row, size_t index);

} // namespace editor

#pragma once

// The editor's own colours, each with a dark and a light value: syntax kinds, changed
// rows, conflicts, change-group rules, selection and caret.

#include "gui/color.h"

#include <cstdint>

namespace editor::colors {

// The colour of highlight kind `kind` (0..29); the text colour for any other value.
gui::Hsla highlight_kind(uint8_t kind, bool dark, gui::Hsla text);

// Text of removed base lines.
gui::Hsla removed_text(bool dark);

// Row tints of changed rows: `staged` rows are paler.
gui::Hsla added_row(bool dark, bool staged);
gui::Hsla removed_row(bool dark, bool staged);

// Conflict rows: the current side, the incoming side and their marker rows.
gui::Hsla conflict_current_row(bool dark, bool marker);
gui::Hsla conflict_incoming_row(bool dark, bool marker);
// Rules around conflict blocks and the inline change stripe of conflict rows.
gui::Hsla conflict_current_edge();
gui::Hsla conflict_incoming_edge(bool dark);

// Rules around staged change groups and the inline change stripe.
gui::Hsla group_added_edge();
gui::Hsla group_removed_edge();
gui::Hsla group_mixed_stripe();

gui::Hsla selection(bool dark);
gui::Hsla caret();
// Occurrences of the find query.
gui::Hsla find_match(bool dark);

// Line numbers of the gutter.
gui::Hsla line_number(bool dark);

// The six indent-guide colours.
gui::Hsla indent_guide(size_t level, bool dark);

// The pane background: white or black.
gui::Hsla pane_background(bool dark);

} // namespace editor::colors

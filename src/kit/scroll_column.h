#pragma once

// A column that scrolls vertically, as a reader expects of one: a scroll bar over its right
// edge to drag, the keyboard once it is pressed, and then Home, End, Page Up and Page Down
// (bound in key context "ScrollColumn" by `kit::init`).
//
//   kit::scroll_column("notes", gui::div().id("notes-scroll").p(rems(1)).child(...), scroll, focus)
//       .flex_1()
//       .min_h(px(0));

#include "gui/div.h"
#include "gui/focus.h"
#include "gui/scroll_handle.h"
#include "kit/scrollbar.h"

namespace kit {

// `scroller` (the caller's box holding the content, which this makes scroll through
// `scroll` and fill the column) in the box returned, which the caller sizes and places. A
// press inside gives `focus` the keyboard, unless what was pressed took it (an input).
gui::Div scroll_column(
    gui::ElementId id, gui::Div scroller, const gui::ScrollHandle& scroll, const gui::FocusHandle& focus);

// Makes the scroll actions move `scroll` while focus is inside `box`: for boxes that
// scroll otherwise than through a scroll container, whose key context binds the keys.
void handle_scroll_keys(gui::Div& box, VerticalScroll scroll);

} // namespace kit

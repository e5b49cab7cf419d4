#pragma once

// A column that scrolls vertically, as a reader expects of one: a scroll bar over its right
// edge to drag, the keyboard once it is pressed, and then Home, End, Page Up and Page Down
// (bound in key context "ScrollColumn" by `kit::init`).
//
//   kit::scroll_column("notes", gui::div().id("notes-scroll").p(rems(1)).child(...), scroll, focus)
//       .flex_1()
//       .min_h(px(0));

#include <string>

#include "gui/app.h"
#include "gui/div.h"
#include "gui/focus.h"
#include "gui/measured_list.h"
#include "gui/reused_part.h"
#include "gui/scroll_handle.h"
#include "kit/scrollbar.h"

namespace kit {

// `scroller` (the caller's box holding the content, which this makes scroll through
// `scroll` and fill the column) in the box returned, which the caller sizes and places. A
// press inside gives `focus` the keyboard, unless what was pressed took it (an input).
gui::Div scroll_column(
    gui::ElementId id, gui::Div scroller, const gui::ScrollHandle& scroll, const gui::FocusHandle& focus);

// A scroll column over one measured list (`scroller_id` names the box that scrolls) whose
// rows the view behind `view` draws with `render_row`, as long as the view lives. Each row
// is reused on its own: a scroll moves the rows that stay in view instead of building and
// painting them again.
template<typename V>
gui::Div scrolled_list(gui::ElementId id, gui::ElementId scroller_id, const gui::ListState& list,
    gui::WeakEntity<V> view, gui::AnyElement (V::*render_row)(std::size_t, gui::Window&, gui::Context<V>&),
    const gui::FocusHandle& focus)
{
    auto rows = gui::list(list, [view, render_row](std::size_t index, gui::Window&, gui::App&) {
        return gui::reused_part(
            "row-" + std::to_string(index), [view, render_row, index](gui::Window& window, gui::App& app) {
                gui::AnyElement row;
                (void)view.update(app, [&](V& v, gui::Context<V>& cx) { row = (v.*render_row)(index, window, cx); });
                return row ? std::move(row) : gui::empty();
            });
    });
    return scroll_column(
        std::move(id), gui::div().id(std::move(scroller_id)).child(std::move(rows)), list.scroll_handle(), focus);
}

// Makes the scroll actions move `scroll` while focus is inside `box`: for boxes that
// scroll otherwise than through a scroll container, whose key context binds the keys.
void handle_scroll_keys(gui::Div& box, VerticalScroll scroll);

} // namespace kit

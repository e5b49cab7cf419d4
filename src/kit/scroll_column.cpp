/*
 * Wraps the caller's scrolling box and a scroll bar in one focusable column, both working on the
 * same scroll handle, and turns four scroll actions into steps of that handle, each followed by a
 * request to redraw.
 */
#include "kit/scroll_column.h"

#include "gui/window.h"
#include "kit/actions.h"

namespace kit {

void handle_scroll_keys(gui::Div& box, VerticalScroll scroll)
{
    using Step = VerticalScroll::Step;
    // The action type `A` can't be deduced from the argument, hence the explicit `template
    // operator()` calls below. The handlers run after this function has returned, so they capture
    // `scroll` and `step` by value.
    auto on = [&]<typename A>(Step step) {
        box.on_action<A>([scroll, step](const A&, gui::Window& window, gui::App&) {
            scroll.step(step);
            window.redraw_scrolled();
        });
    };
    on.template operator()<ScrollToStart>(Step::Start);
    on.template operator()<ScrollToEnd>(Step::End);
    on.template operator()<ScrollPageUp>(Step::PageUp);
    on.template operator()<ScrollPageDown>(Step::PageDown);
}

gui::Div scroll_column(
    gui::ElementId id, gui::Div scroller, const gui::ScrollHandle& scroll, const gui::FocusHandle& focus)
{
    auto column = gui::div()
                      .id(std::move(id))
                      .relative_position()
                      .key_context("ScrollColumn")
                      .track_focus(focus)
                      .focus_on_press(focus)
                      .child(std::move(scroller).size_full().overflow_y_scroll().track_scroll(scroll))
                      .child(vertical_scrollbar("scroll-column-scrollbar", scroll));
    handle_scroll_keys(column, scroll);
    return column;
}

} // namespace kit

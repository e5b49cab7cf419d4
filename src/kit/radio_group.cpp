/*
 * Turns a radio group description into a column of rows, each a round dot with an optional label
 * and tooltip. The index of a radio in the list links everything: it is compared with the
 * selection to fill the dot, and a click passes it to the owner's handler. Nothing is stored here,
 * so a click shows only once the owner renders again with a new selection.
 */
#include "kit/radio_group.h"

#include "kit/focus_ring.h"
#include "kit/theme.h"
#include "kit/tooltip.h"

namespace kit {

gui::AnyElement RadioGroup::into_element() &&
{
    auto& app = gui::App::current();
    const auto& c = Theme::of(app).colors;
    auto group = gui::v_flex().id(id_).gap(gui::rems(0.5f));
    for (std::size_t i = 0; i < radios_.size(); ++i) {
        Radio& radio = radios_[i];
        // An empty selection equals no index, so no dot is filled; an index past the end has the
        // same effect.
        const bool checked = selected_ == i;
        auto dot = gui::h_flex()
                       .flex_none()
                       .size(gui::px(16))
                       .justify_center()
                       .rounded_full()
                       .border()
                       .border_color(checked ? c.primary : c.input)
                       .bg(c.background)
                       .child_if(checked, gui::div().size(gui::px(8)).rounded_full().bg(c.primary));
        auto row = gui::h_flex()
                       .id(radio.id_)
                       .flex_none()
                       .gap(gui::rems(0.5f))
                       .state_selected(checked)
                       .state_enabled(!radio.disabled_)
                       .text_size(gui::rems(0.875f))
                       .child(std::move(dot));
        if (!radio.label_.empty())
            row.child(radio.label_);
        // Set before the disabled check below, so that a disabled row can still explain itself.
        if (radio.tooltip_)
            row.tooltip(kit::tooltip(*radio.tooltip_));
        static const gui::KeyContext kContext = *gui::KeyContext::parse("Toggle");
        // Without a click handler a row could do nothing on a key press, so Tab skips it just like
        // a disabled one.
        row.key_context(kContext).tab_stop(!radio.disabled_ && on_click_);
        if (radio.disabled_) {
            row.opacity(0.5f).cursor(gui::CursorStyle::NotAllowed);
        } else if (on_click_) {
            // The handler is copied into each row's listener because the group itself is a
            // temporary that is gone by the time of a click.
            row.cursor_pointer()
                .rounded(gui::px(Theme::of(app).radius)) // for the ring: the row paints no frame
                .focus_visible(show_ring(toggle_focus_ring(Theme::of(app))))
                .on_click([f = on_click_, i](const gui::ClickEvent&, gui::Window& w, gui::App& app) { f(i, w, app); });
        }
        group.child(std::move(row));
    }
    return group;
}

} // namespace kit

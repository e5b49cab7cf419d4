/*
 * Turns the settings gathered by the builder into a row holding a drawn switch or checkbox and an
 * optional label. Building consumes the object, since the click handler is moved into the row. The
 * control never changes its own state: a click passes the opposite of the drawn value to the
 * owner, who has to store it and draw again.
 */
#include "kit/toggle.h"

#include "kit/focus_ring.h"
#include "kit/icon.h"
#include "kit/theme.h"

namespace kit {

gui::AnyElement Toggle::into_element() &&
{
    auto& app = gui::App::current();
    const Theme& theme = Theme::of(app);
    const auto& c = theme.colors;
    gui::AnyElement control;
    if (kind_ == Kind::Switch) {
        // The 14 px knob and 2 px of padding on both sides add up to the 18 px height. Across, 32
        // - 4 - 14 leaves 14 px of travel between off and on.
        auto track = gui::h_flex()
                         .flex_none()
                         .w(gui::px(32))
                         .h(gui::px(18))
                         .p(gui::px(2))
                         .rounded_full()
                         .bg(checked_ ? c.primary : c.switch_off)
                         .child(gui::div().size(gui::px(14)).rounded_full().bg(c.background).shadow_md());
        if (checked_)
            track.justify_end();
        control = std::move(track);
    } else {
        auto box = gui::h_flex()
                       .flex_none()
                       .size(gui::px(16))
                       .justify_center()
                       .rounded(gui::px(4))
                       .border()
                       .border_color(checked_ ? c.primary : c.input)
                       .text_color(c.primary_foreground);
        if (checked_)
            box.bg(c.primary).child(icon("check").size(gui::px(12)));
        control = std::move(box);
    }
    auto row = gui::h_flex()
                   .id(id_)
                   .flex_none()
                   .gap(gui::rems(0.5f))
                   .state_selected(checked_)
                   .state_enabled(!disabled_)
                   .text_size(gui::rems(0.875f))
                   .child(std::move(control));
    if (!label_.empty())
        row.child(label_);
    // Parsed on the first call only and shared by all toggles after that.
    static const gui::KeyContext kContext = *gui::KeyContext::parse("Toggle");
    // Tests `on_click_` while it still holds the handler; further down it is moved away.
    row.key_context(kContext).tab_stop(!disabled_ && on_click_);
    if (disabled_) {
        row.opacity(0.5f);
    } else if (on_click_) {
        // Fixed when the row is built, so a second click before the owner redraws reports the same
        // value again.
        bool next = !checked_;
        row.cursor_pointer()
            .rounded(gui::px(theme.radius)) // for the ring: the row paints no frame
            .focus_visible(show_ring(toggle_focus_ring(theme)))
            .on_click([f = std::move(on_click_), next](
                          const gui::ClickEvent&, gui::Window& w, gui::App& app) { f(next, w, app); });
    }
    return row;
}

} // namespace kit

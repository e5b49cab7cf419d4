/*
 * Draws a keystroke's label in a small bordered box styled from the current theme. An inverted
 * badge takes the primary foreground for both text and border, at opacities 0.75 and 0.3.
 */
#include "kit/key_badge.h"

#include "kit/theme.h"

namespace kit {

gui::AnyElement KeyBadge::into_element() &&
{
    auto& app = gui::App::current();
    const Theme& theme = Theme::of(app);
    const auto& c = theme.colors;
    gui::Hsla fg = inverted_ ? c.primary_foreground.opacity(0.75f) : c.muted_foreground;
    return gui::h_flex()
        .flex_none()
        .p_x(gui::rems(0.3125f))
        .rounded(gui::px(theme.radius * 0.66f))
        .border()
        .border_color(inverted_ ? c.primary_foreground.opacity(0.3f) : c.border)
        .text_color(fg)
        .text_size(gui::rems(0.6875f))
        .whitespace_nowrap()
        .child(keystroke_.display_label());
}

} // namespace kit

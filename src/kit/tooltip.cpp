/*
 * Wraps a text in a function that builds a themed, single-line tooltip box.
 */
#include "kit/tooltip.h"

#include "kit/theme.h"

namespace kit {

std::function<gui::AnyElement(gui::Window&, gui::App&)> tooltip(std::string text)
{
    return [text = std::move(text)](gui::Window&, gui::App& app) -> gui::AnyElement {
        // Looked up at each call, so a tooltip follows theme changes. The captured text is copied
        // into the box, which lets the function run again.
        const auto& c = Theme::of(app).colors;
        return gui::div()
            .id("tooltip")
            .bg(c.popover)
            .text_color(c.popover_foreground)
            .border()
            .border_color(c.border)
            .rounded(gui::px(Theme::of(app).radius))
            .shadow_md()
            .p_x(gui::rems(0.5f))
            .p_y(gui::rems(0.25f))
            .text_size(gui::rems(0.75f))
            .whitespace_nowrap()
            .child(text);
    };
}

} // namespace kit

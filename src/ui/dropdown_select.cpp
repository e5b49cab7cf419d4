/*
 * Builds the two pieces of a dropdown that do not depend on its item type, which keeps them out of
 * the header's templates: the trigger's content and the box around the list. Both look up the
 * theme on each call.
 */
#include "ui/dropdown_select.h"

namespace ui::dropdown_select::detail {

gui::AnyElement trigger_content(
    std::optional<std::string> label, std::optional<gui::AnyElement> value, std::string placeholder, gui::App& app)
{
    const auto& colors = kit::Theme::of(app).colors;
    // The zero minimum width lets the column shrink below its text, which is then clipped instead
    // of pushing the chevron out.
    auto column = gui::v_flex().flex_1().flex_basis(gui::px(0)).min_w(gui::px(0)).overflow_hidden().justify_center();
    if (label)
        column.child(gui::div()
                         .id("dropdown-select-label")
                         .text_size(gui::rems(0.75f))
                         .line_height(gui::rems(0.75f))
                         .font_weight(gui::FontWeight::Normal)
                         .text_color(colors.muted_foreground)
                         .child(std::move(*label)));
    auto line
        = gui::h_flex().text_size(gui::rems(0.875f)).min_w(gui::px(0)).overflow_hidden().text_color(colors.foreground);
    // The second `text_color` overrides the one set above, so only the placeholder is muted.
    if (value)
        line.child(std::move(*value));
    else
        line.text_color(colors.muted_foreground).child(std::move(placeholder));
    column.child(std::move(line));
    return gui::h_flex()
        .w_full()
        .min_w(gui::px(0))
        .items_center()
        .justify_between()
        .gap(gui::rems(0.5f))
        .child(std::move(column))
        .child(kit::icon("chevron-down").size(gui::rems(0.75f)).color(colors.muted_foreground));
}

gui::AnyElement menu_frame(gui::AnyElement list, float menu_width, gui::App& app)
{
    const kit::Theme& theme = kit::Theme::of(app);
    // `render` turns the popover's own appearance off, so the background, border and shadow must
    // come from here.
    return gui::v_flex()
        .id("dropdown-select-menu")
        .w(gui::px(menu_width))
        .bg(theme.colors.background)
        .border()
        .border_color(theme.colors.border)
        .rounded(gui::px(theme.radius))
        .shadow_md()
        .overflow_hidden()
        .child(std::move(list));
}

} // namespace ui::dropdown_select::detail

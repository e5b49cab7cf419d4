/*
 * Builds the alert in two steps. The constructor fixes the box's look from the colour and the
 * current theme, and into_element later copies that style onto a fresh div and fills in icon,
 * title and message. Style calls made between the two change the stored style, so they win over
 * the defaults.
 */
#include "ui/status_alert.h"

#include "kit/icon.h"
#include "kit/theme.h"

namespace ui::status_alert {

StatusAlert::StatusAlert(gui::ElementId id, gui::Hsla color, std::string message)
    : id_(std::move(id))
    , message_(std::move(message))
{
    // Built on a div: on `Style` itself some builder names are taken by fields.
    auto box = gui::div();
    box.w_full()
        .flex_row()
        .items_start()
        .gap(gui::rems(0.75f))
        .p_y(gui::rems(0.75f))
        .p_x(gui::rems(1))
        .rounded(gui::px(kit::Theme::of(gui::App::current()).radius))
        .border()
        .border_color(color)
        .bg(color.opacity(0.12f))
        .text_color(color)
        .text_size(gui::rems(0.875f));
    style_ = box.style();
}

// Consumes the alert: the title and message are moved out, so it can be turned into an element
// once.
gui::AnyElement StatusAlert::into_element() &&
{
    auto box = gui::div();
    box.style() = style_;
    box.id(id_);
    // The zero minimum width lets this flex column shrink below its content, without which a long
    // message could widen it instead of wrapping.
    auto text = gui::v_flex().flex_1().min_w(gui::px(0)).gap(gui::rems(0.25f));
    if (title_)
        text.child(gui::h_flex()
                       .w_full()
                       .items_center()
                       .gap(gui::rems(0.75f))
                       .child(gui::div().font_weight(gui::FontWeight::Semibold).child(std::move(*title_))));
    text.child(gui::div().min_w(gui::px(0)).whitespace_normal().child(std::move(message_)));
    // The icon sits 3 px down so it lines up with the first line of text.
    return std::move(box).child(gui::h_flex()
                                    .w_full()
                                    .items_start()
                                    .gap(gui::rems(0.75f))
                                    .child(gui::div().flex_none().mt(gui::px(3)).child(kit::icon(icon_)))
                                    .child(std::move(text)));
}

} // namespace ui::status_alert

#include "ui/status_tag.h"

namespace ui::status_tag {

StatusTag::StatusTag(gui::Hsla color, kit::ControlSize size)
{
    // The kit's tag metrics: small sizes draw 0.75 rem text in 0.125/0.375 rem padding.
    const bool small = size == kit::ControlSize::XSmall || size == kit::ControlSize::Small;
    // Built on a div: on `Style` itself some builder names are taken by fields.
    auto box = gui::div();
    box.flex_row()
        .flex_none()
        .items_center()
        .gap(gui::rems(0.25f))
        .whitespace_nowrap()
        .bg(color.opacity(0.12f))
        .text_color(color)
        .border()
        .border_color(color)
        .rounded(gui::rems(1))
        .text_size(gui::rems(small ? 0.75f : 0.875f))
        .p_y(gui::rems(small ? 0.125f : 0.1875f))
        .p_x(gui::rems(small ? 0.375f : 0.5f));
    style_ = box.style();
}

gui::AnyElement StatusTag::into_element() &&
{
    auto chip = gui::div();
    chip.style() = style_;
    if (id_)
        chip.id(*id_);
    return std::move(chip).children(std::move(children_));
}

} // namespace ui::status_tag

/*
 * Builds one row element from the collected builder values. The constructor only sets default
 * style values, so later style calls can replace them before `into_element` uses them.
 */
#include "kit/list_item.h"

#include "kit/icon.h"
#include "kit/theme.h"

namespace kit {

ListItem::ListItem(gui::ElementId id)
    : id_(std::move(id))
{
    style_.flex_row()
        .items_center()
        .gap(gui::rems(0.5f))
        .text_size(gui::rems(0.875f))
        .p_x(gui::rems(0.5f))
        .p_y(gui::rems(0.25f))
        .min_h(gui::rems(2))
        .min_w(gui::px(0));
}

gui::AnyElement ListItem::into_element() &&
{
    auto& app = gui::App::current();
    const auto& c = Theme::of(app).colors;
    auto row = gui::div();
    row.style() = style_;
    row.id(id_).state_selected(selected_);
    // A selected row gets no hover style, so its background stays the same under the pointer.
    if (selected_)
        row.bg(c.list_active);
    else
        row.hover([hover = c.list_hover](gui::Style& s) { s.bg(hover); });
    if (on_click_)
        row.on_click(on_click_);
    if (!check_icon_) {
        row.children(std::move(children_));
        return row;
    }
    // The content box grows and may shrink below its natural width, which keeps the check slot
    // whole at the row's end.
    auto content = gui::h_flex().flex_1().min_w(gui::px(0)).gap(style_.gap_x).children(std::move(children_));
    auto check = gui::div().flex_none().size(gui::rems(1)).child_if(confirmed_, icon(*check_icon_).size(gui::rems(1)));
    return std::move(row).child(std::move(content)).child(std::move(check));
}

} // namespace kit

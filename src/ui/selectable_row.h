#pragma once

// The kit's list item prepared for selectable rows: marked selected (the kit paints the
// selected background) and rounded by the theme's radius.

#include "gui/div.h"
#include "kit/list_item.h"
#include "kit/theme.h"

namespace ui::selectable_row {

inline kit::ListItem selectable_list_item(gui::ElementId id, bool selected, const kit::Theme& theme)
{
    return kit::list_item(std::move(id)).selected(selected).rounded(gui::px(theme.radius));
}

} // namespace ui::selectable_row

/*
 * Builds outlines of width 2 in the theme's ring colour that differ in offset: -2 falls inside the
 * box, 3 stands clear of a label.
 */
#include "kit/focus_ring.h"

namespace kit {

gui::Outline focus_ring(const Theme& theme)
{
    return { theme.colors.ring, 2, 1 };
}

gui::Outline toggle_focus_ring(const Theme& theme)
{
    return { theme.colors.ring, 2, 3 };
}

gui::Outline inner_focus_ring(const Theme& theme)
{
    return { theme.colors.ring, 2, -2 };
}

gui::Outline input_focus_ring(const Theme& theme)
{
    return { theme.colors.ring.opacity(0.5f), 2, 0 };
}

} // namespace kit

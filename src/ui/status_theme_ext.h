#pragma once

// Status colours beside the kit's theme roles.

#include "gui/color.h"
#include "kit/theme.h"

namespace ui::status_theme_ext {

// The informational blue (#2563eb, shade 600 of the default palette's blue), the same in
// light and dark mode.
inline gui::Hsla status_blue(const kit::Theme&)
{
    return kit::palette::blue_600();
}

// The red of an operation error: the theme's danger colour in light mode.
inline gui::Hsla status_red(const kit::Theme& theme)
{
    return theme.is_dark() ? gui::hsla(0, 0.75f, 0.58f, 1) : theme.colors.danger;
}

// The amber of a warning.
inline gui::Hsla status_amber(const kit::Theme& theme)
{
    return theme.is_dark() ? gui::hsla(48.f / 360, 0.9f, 0.62f, 1) : gui::hsla(46.f / 360, 0.9f, 0.42f, 1);
}

} // namespace ui::status_theme_ext

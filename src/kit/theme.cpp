/*
 * Supplies the light and dark colour sets and keeps the current theme as an app global. Readers go
 * through `of`, which installs a light theme if none is there yet. Changes copy the current theme,
 * edit the copy and hand it to `set`, which replaces the global and refreshes the windows.
 * `apply_to_window` then carries the font and text colour over to a window.
 */
#include "kit/theme.h"

#include <algorithm>

#include "gui/window.h"

namespace kit {

using gui::rgb;
using gui::rgba;

namespace palette {
gui::Hsla blue_600()
{
    return rgb(0x2563eb);
}
gui::Hsla red_600()
{
    return rgb(0xdc2626);
}
gui::Hsla green_600()
{
    return rgb(0x16a34a);
}
gui::Hsla amber_500()
{
    return rgb(0xf59e0b);
}
} // namespace palette

// Each role is assigned here and in `dark_colors`; a role added to the struct needs a value in
// both, or it keeps whatever its default construction gives.
ThemeColors Theme::light_colors()
{
    ThemeColors c;
    c.background = rgb(0xffffff);
    c.foreground = rgb(0x09090b);
    c.border = rgb(0xe4e4e7);
    c.input = rgb(0xd4d4d8);
    c.muted = rgb(0xf4f4f5);
    c.muted_foreground = rgb(0x71717a);
    c.accent = rgb(0xf4f4f5);
    c.accent_foreground = rgb(0x18181b);
    c.primary = rgb(0x18181b);
    c.primary_hover = rgb(0x3f3f46);
    c.primary_foreground = rgb(0xfafafa);
    c.secondary = rgb(0xf4f4f5);
    c.secondary_hover = rgb(0xe4e4e7);
    c.secondary_foreground = rgb(0x18181b);
    c.danger = palette::red_600();
    c.danger_hover = rgb(0xb91c1c);
    c.danger_foreground = rgb(0xffffff);
    c.success = palette::green_600();
    c.warning = palette::amber_500();
    c.info = palette::blue_600();
    // The RGB part is that of `blue_600`, and the last two digits are the alpha: 0x40 of 0xff is
    // about a quarter opaque, so text under a selection stays readable.
    c.selection = rgba(0x2563eb40);
    c.caret = rgb(0x09090b);
    c.ring = rgb(0x3b82f6); // a focus ring reads on white at 3:1 and more
    c.popover = rgb(0xffffff);
    c.popover_foreground = rgb(0x09090b);
    c.overlay = rgba(0x00000059);
    c.sidebar = rgb(0xfafafa);
    c.sidebar_accent = rgb(0xf4f4f5);
    c.sidebar_foreground = rgb(0x3f3f46);
    c.skeleton = rgb(0xe4e4e7);
    c.list_hover = rgb(0xf4f4f5);
    c.list_active = rgb(0xe4e4e7);
    c.list_highlight = rgba(0x2563eb1f);
    c.link = palette::blue_600();
    c.status_blue = palette::blue_600();
    c.switch_off = rgb(0xd4d4d8);
    return c;
}

ThemeColors Theme::dark_colors()
{
    ThemeColors c;
    c.background = rgb(0x0a0a0b);
    c.foreground = rgb(0xfafafa);
    c.border = rgb(0x27272a);
    c.input = rgb(0x3f3f46);
    c.muted = rgb(0x1c1c1f);
    c.muted_foreground = rgb(0xa1a1aa);
    c.accent = rgb(0x27272a);
    c.accent_foreground = rgb(0xfafafa);
    c.primary = rgb(0xfafafa);
    c.primary_hover = rgb(0xd4d4d8);
    c.primary_foreground = rgb(0x18181b);
    c.secondary = rgb(0x27272a);
    c.secondary_hover = rgb(0x3f3f46);
    c.secondary_foreground = rgb(0xfafafa);
    c.danger = rgb(0xef4444);
    c.danger_hover = rgb(0xdc2626);
    c.danger_foreground = rgb(0xffffff);
    c.success = rgb(0x22c55e);
    c.warning = rgb(0xfbbf24);
    c.info = rgb(0x60a5fa);
    c.selection = rgba(0x3b82f659);
    c.caret = rgb(0xfafafa);
    c.ring = rgb(0x3b82f6); // and on the dark background
    c.popover = rgb(0x18181b);
    c.popover_foreground = rgb(0xfafafa);
    c.overlay = rgba(0x0000008c);
    c.sidebar = rgb(0x111113);
    c.sidebar_accent = rgb(0x27272a);
    c.sidebar_foreground = rgb(0xd4d4d8);
    c.skeleton = rgb(0x27272a);
    c.list_hover = rgb(0x1f1f23);
    c.list_active = rgb(0x27272a);
    c.list_highlight = rgba(0x3b82f633);
    c.link = rgb(0x60a5fa);
    // The same shade as in the light set, so this role does not change with the mode.
    c.status_blue = palette::blue_600();
    c.switch_off = rgb(0x3f3f46);
    return c;
}

Theme Theme::for_mode(ThemeMode mode)
{
    Theme theme;
    theme.mode = mode;
    theme.colors = mode == ThemeMode::Dark ? dark_colors() : light_colors();
    return theme;
}

const Theme& Theme::of(gui::App& app)
{
    if (auto* theme = app.try_global<Theme>())
        return *theme;
    // Stores the default directly and not through `set`, so a first read of the theme while
    // drawing does not request a refresh.
    app.set_global(Theme::for_mode(ThemeMode::Light));
    return app.global<Theme>();
}

void Theme::set(gui::App& app, Theme theme)
{
    app.set_global(std::move(theme));
    app.refresh_windows();
}

void Theme::change(gui::App& app, ThemeMode mode)
{
    // Works on a copy, as `of` returns a reference to the installed theme. The colour set is
    // replaced whole, so individually altered colours are lost, while `follow_system` is kept
    // along with the fonts.
    Theme theme = of(app);
    theme.mode = mode;
    theme.colors = mode == ThemeMode::Dark ? dark_colors() : light_colors();
    set(app, std::move(theme));
}

void Theme::set_font_size(gui::App& app, float px)
{
    Theme theme = of(app);
    // A request for 4 is stored as 8, and one for 100 as 64.
    theme.font_size = std::clamp(px, 8.f, 64.f);
    set(app, std::move(theme));
}

void Theme::apply_to_window(gui::Window& window, gui::App& app)
{
    const Theme& theme = of(app);
    // The window receives plain values, so a changed theme affects its rem and base text only once
    // this has run again.
    window.set_rem_size(theme.font_size);
    gui::TextStyle style;
    style.font_family = theme.font_family;
    style.font_size = theme.font_size;
    style.color = theme.colors.foreground;
    window.set_base_text_style(std::move(style));
}

ThemeMode mode_for(gui::Appearance appearance)
{
    // Any appearance other than Dark counts as light.
    return appearance == gui::Appearance::Dark ? ThemeMode::Dark : ThemeMode::Light;
}

} // namespace kit

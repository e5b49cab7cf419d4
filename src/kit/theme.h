#pragma once

// The kit's theme: a process-wide global holding the mode (light or dark), the colour
// roles every component paints with, the corner radius and the fonts. The base font size
// is the window's rem, so every rem-sized component follows the Font Size setting.
// Changing the theme through `Theme::change`/`Theme::set` re-renders every window.

#include <optional>
#include <string>

#include "gui/app.h"
#include "gui/appearance.h"
#include "gui/color.h"
#include "gui/style.h"

namespace gui {
class Window;
}

namespace kit {

enum class ThemeMode { Light, Dark };

// The named colour roles components paint with.
struct ThemeColors {
    gui::Hsla background, foreground, border, input;
    gui::Hsla muted, muted_foreground; // muted foreground doubles as placeholder text
    gui::Hsla accent, accent_foreground;
    gui::Hsla primary, primary_hover, primary_foreground;
    gui::Hsla secondary, secondary_hover, secondary_foreground;
    gui::Hsla danger, danger_hover, danger_foreground;
    gui::Hsla success, warning, info;
    gui::Hsla selection, caret, ring;
    gui::Hsla popover, popover_foreground, overlay;
    gui::Hsla sidebar, sidebar_accent, sidebar_foreground;
    gui::Hsla skeleton;
    gui::Hsla list_hover, list_active, list_highlight;
    gui::Hsla link;
    gui::Hsla status_blue;
    gui::Hsla switch_off;
    bool operator==(const ThemeColors&) const = default;
};

// Default palette shades the application also names.
namespace palette {
gui::Hsla blue_600();
gui::Hsla red_600();
gui::Hsla green_600();
gui::Hsla amber_500();
} // namespace palette

struct Theme {
    ThemeMode mode = ThemeMode::Light;
    ThemeColors colors;
    float font_size = 16; // px; the rem
    std::string font_family = gui::kUiFontFamily;
    std::string mono_font_family = gui::kMonospaceFontFamily;
    float mono_font_size = 13;
    float radius = 6; // px
    // Follows the desktop's appearance when set (the window's appearance decides).
    bool follow_system = false;

    bool is_dark() const { return mode == ThemeMode::Dark; }
    static ThemeColors light_colors();
    static ThemeColors dark_colors();
    static Theme for_mode(ThemeMode mode);

    // The installed theme (a default light theme when none is).
    static const Theme& of(gui::App& app);
    // Installs `theme` and refreshes every window.
    static void set(gui::App& app, Theme theme);
    // Switches the mode keeping fonts and radius.
    static void change(gui::App& app, ThemeMode mode);
    // Sets the base font size (the rem), clamped to 8..64 px.
    static void set_font_size(gui::App& app, float px);
    // Sets `window`'s rem and base text style from the theme (the root view does this).
    static void apply_to_window(gui::Window& window, gui::App& app);
};

ThemeMode mode_for(gui::Appearance appearance);

} // namespace kit

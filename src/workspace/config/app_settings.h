#pragma once

// The application settings, one record stored as the single row of the settings table.

namespace workspace::config {

struct AppSettings {
    bool auto_switch_theme = true;
    bool dark_mode = false;
    bool indent_rainbow = false;
    float font_size = 16.0f; // pixels
    bool git_unified_file_view = false;
    bool split_diff_view = false;
    bool hide_whitespace = false;

    bool operator==(const AppSettings&) const = default;
};

} // namespace workspace::config

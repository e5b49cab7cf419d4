#pragma once

// The file-type icon of a file name: a path under "file-icons/" of the embedded assets.
// Pure functions over static tables; safe from any thread.

#include <optional>
#include <string_view>

namespace ui::icons {

// The icon path for the bare file name `name` (callers holding a path pass its last
// component), ignoring case; the light or dark variant of a themed icon by `dark`.
// Nothing when no rule covers the name. The result has static storage.
std::optional<std::string_view> file_icon_path_for_name_str(std::string_view name, bool dark);

// The same lookup with `dark` taken from a theme's mode (any theme with `is_dark()`,
// such as the widget kit's).
template<class Theme>
std::optional<std::string_view> file_icon_path_for_name_with_theme(std::string_view name, const Theme& theme)
{
    return file_icon_path_for_name_str(name, theme.is_dark());
}

// Whether the extension of `name` (the text after its last "."; none without a "." or
// when the only "." is the first character) equals `extension` exactly.
bool ext_eq(std::string_view name, std::string_view extension);

} // namespace ui::icons

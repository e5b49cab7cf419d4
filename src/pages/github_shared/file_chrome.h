#pragma once

// How the GitHub pages draw a file's kind: the file-type icon of its name. UI thread.

#include <string>
#include <string_view>

#include "gui/div.h"
#include "gui/element.h"
#include "kit/theme.h"

namespace workspace::github_shared {

// The 16 px file-type icon of `name` (a file name, not a path), or a plain file icon when
// the name has none or is not UTF-8.
[[nodiscard]] gui::AnyElement file_type_icon(std::string_view name, const kit::Theme& theme);

// A file header's title: the icon, the name in medium weight and the (muted) folder text
// when it is not empty; both texts truncate. Ids name the two texts for tests.
[[nodiscard]] gui::Div file_title(std::string name_id, std::string directory_id, const std::string& name,
    std::string directory, const kit::Theme& theme);

// A file header's 40 px bar: `title` on the left, `buttons` on the right, on the sidebar
// colour with a border below.
[[nodiscard]] gui::AnyElement file_header(std::string id, gui::Div title, gui::Div buttons, const kit::Theme& theme);

} // namespace workspace::github_shared

#pragma once

// Steps the diff area's files share: repository paths as the header shows them, and the
// small message elements. UI thread only for the elements.

#include "git/status.h"
#include "gui/element.h"
#include "kit/theme.h"

#include <string>
#include <string_view>

namespace workspace::git_page::diff_area_detail {

// Paths equal component by component ("a//b/" is "a/b").
bool same_repo_path(std::string_view a, std::string_view b);
std::string without_line_breaks(std::string text);
// Text for telemetry and labels: invalid UTF-8 replaced, line breaks removed.
std::string display_text(std::string_view bytes);
std::string_view last_component(std::string_view path);
// The folder part ("a/b" of "a/b/c"), empty at the root.
std::string parent_of(std::string_view path);
// The last component, "Untitled" when there is none or it is not UTF-8.
std::string shown_name(std::string_view path);
// A Markdown or SVG file, which has a rendered preview.
bool previewable_path(std::string_view path);

// The 280 px message box of an image preview that is loading or failed.
gui::AnyElement status_message(std::string text, gui::Hsla color);
gui::AnyElement muted_line(std::string text, const kit::Theme& theme);
gui::AnyElement centred(gui::AnyElement child);

} // namespace workspace::git_page::diff_area_detail

#pragma once

// The parts around the GitHub lists: a repository's section header in the home page's
// grouped lists, what an empty list shows, the loading placeholders of the issue and
// pull-request lists, and the "owner/repo" label. Stateless; UI thread only.

#include <string>
#include <string_view>

#include "gui/div.h"

namespace workspace::github_shared {

// "{owner}/{repo}".
[[nodiscard]] std::string repo_label(std::string_view owner, std::string_view repo);

// The header row of one repository's section: a chevron (right while collapsed), a
// folder icon and the name, cut with "…".
[[nodiscard]] gui::AnyElement repo_section_header(std::string name, bool collapsed, gui::App& app);

// What an empty list shows: an inbox icon over `text`, centred, in an element of id `id`.
[[nodiscard]] gui::AnyElement empty_list_state(std::string id, std::string text, gui::App& app);

// Six placeholder rows of `row_height` px shaped like issue or pull-request rows.
[[nodiscard]] gui::AnyElement issue_list_loading_skeleton(gui::App& app, float row_height);
[[nodiscard]] gui::AnyElement pull_request_list_loading_skeleton(gui::App& app);

} // namespace workspace::github_shared

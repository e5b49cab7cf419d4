#pragma once

#include <string_view>

namespace gfm_markdown_viewer {

// The GitHub web host that blob line references and user-attachment URLs point at.
inline constexpr std::string_view kGithubWebHost = "github.com";

} // namespace gfm_markdown_viewer

#pragma once

// What the README tab derives from the README alone: where a clicked relative link points
// inside the repository, the base address of relative images, and the key the Markdown
// viewer seeds its element ids with. Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace workspace::github_repo_page {

// Where relative README images are read from: the raw-content host.
inline constexpr std::string_view kRawContentBaseUrl = "https://raw.githubusercontent.com/";

// The repository path a README link names, resolved against the README's folder (a link
// starting with "/" against the root); none when the link is for the web: empty, a
// fragment, "//host", with a URL scheme, a backslash anywhere, "." alone, or one that
// climbs above the root or names no file. Query and fragment are cut and each segment
// percent-decoded.
[[nodiscard]] std::optional<std::string> readme_link_repo_path(
    std::string_view link, const std::optional<std::string>& readme_path);

// The address relative images of the README are resolved against:
// "{raw host}{owner}/{repo}/{branch}/" and the README's folder, if any. None unless
// owner, repository and branch are all non-blank.
[[nodiscard]] std::optional<std::string> readme_image_base_url(std::string_view owner, std::string_view repo,
    const std::optional<std::string>& branch, const std::optional<std::string>& readme_path);

// A stable key of repository and branch (owner, repository and branch lower-cased in
// ASCII) for the viewer's element ids; never shown or stored.
[[nodiscard]] std::uint64_t readme_document_key(
    std::string_view owner, std::string_view repo, const std::optional<std::string>& branch);

} // namespace workspace::github_repo_page

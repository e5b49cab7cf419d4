#pragma once

// Turns a pasted or clicked GitHub web address into a navigation action of the command
// palette. Pure functions of the text: no network, no state; any thread.
//
// Owner and repository must be GitHub names ([A-Za-z0-9._-]+, not "." or ".."): anything
// else is refused here, so a crafted link can never steer a backend path.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/command_palette_command.h"

namespace ui::github_url {

struct GithubRepositoryParts {
    std::string owner;
    std::string repo;
    std::vector<std::string> rest; // the remaining path segments, in order
    bool operator==(const GithubRepositoryParts&) const = default;
};

// The owner, repository and remaining segments of "[http[s]://]github.com/owner/repo/…"
// (trimmed; fragment and query cut; empty segments dropped); nothing for any other text.
[[nodiscard]] std::optional<GithubRepositoryParts> parse_github_repository_parts(std::string_view text);

// The pull-request, issue or repository view the address names; nothing when it is not
// a GitHub web address with an owner and a repository.
[[nodiscard]] std::optional<command_palette::CommandPaletteAction> parse_github_url_action(std::string_view text);

// Whether `name` may stand as an owner or repository in a backend path.
[[nodiscard]] bool is_valid_github_name(std::string_view name);

} // namespace ui::github_url

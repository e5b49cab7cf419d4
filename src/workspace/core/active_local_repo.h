#pragma once

// The local repository open on the Git page, as the Git page last saw it.

#include <filesystem>
#include <optional>
#include <string>

namespace workspace {

struct ActiveLocalRepo {
    std::filesystem::path path;
    std::optional<std::string> github_owner;
    std::optional<std::string> github_repo;
    std::optional<std::string> branch; // at the last status snapshot
    std::optional<std::string> head_sha; // when HEAD could be read
    bool has_changes = false;

    bool operator==(const ActiveLocalRepo&) const = default;
};

} // namespace workspace

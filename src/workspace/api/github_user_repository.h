#pragma once

// The signed-in user's repositories, as the service lists them.

#include "platform/json/record.h"

#include <optional>
#include <string>
#include <vector>

namespace workspace::api {

struct GithubUserRepository {
    std::string owner;
    std::string repo;
    // "owner/name"; the key under which the home page pins a repository.
    std::string full_name;
    std::optional<std::string> description;
    bool private_ = false; // JSON key "private"
    std::optional<std::string> owner_avatar_url;
    std::string updated_at;

    bool operator==(const GithubUserRepository&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubUserRepository);

struct GithubUserRepositoriesResponse {
    std::vector<GithubUserRepository> repositories;
};
NORLA_JSON_RECORD_DECLARE(GithubUserRepositoriesResponse);

} // namespace workspace::api

#pragma once

// A user as the filter suggestions and the details record's assignee and reviewer lists
// give it.

#include "platform/json/record.h"

#include <optional>
#include <string>

namespace workspace::api {

struct GithubPullRequestFilterOptionUser {
    std::string login;
    std::optional<std::string> avatar_url;

    bool operator==(const GithubPullRequestFilterOptionUser&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestFilterOptionUser);

} // namespace workspace::api

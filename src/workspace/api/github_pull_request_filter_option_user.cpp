#include "workspace/api/github_pull_request_filter_option_user.h"

namespace workspace::api {

// clang-format off
NORLA_JSON_RECORD(GithubPullRequestFilterOptionUser,
    { "login", &Self::login },
    { "avatar_url", &Self::avatar_url })
// clang-format on

} // namespace workspace::api

#include "workspace/api/github_user_repository.h"

namespace workspace::api {

// clang-format off
NORLA_JSON_RECORD(GithubUserRepository,
    { "owner", &Self::owner },
    { "repo", &Self::repo },
    { "full_name", &Self::full_name },
    { "description", &Self::description },
    { "private", &Self::private_ },
    { "owner_avatar_url", &Self::owner_avatar_url },
    { "updated_at", &Self::updated_at })

NORLA_JSON_RECORD(GithubUserRepositoriesResponse,
    { "repositories", &Self::repositories })
// clang-format on

} // namespace workspace::api

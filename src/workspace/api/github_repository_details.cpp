#include "workspace/api/github_repository_details.h"

namespace workspace::api {

// clang-format off
NORLA_JSON_RECORD(GithubRepositoryDetailsOwner,
    { "login", &Self::login },
    { "avatar_url", &Self::avatar_url })

NORLA_JSON_RECORD(GithubRepositoryLicense,
    { "key", &Self::key },
    { "name", &Self::name },
    { "spdx_id", &Self::spdx_id })

NORLA_JSON_RECORD(GithubRepositoryDetails,
    { "name", &Self::name },
    { "full_name", &Self::full_name },
    { "description", &Self::description },
    { "homepage", &Self::homepage },
    { "language", &Self::language },
    { "default_branch", &Self::default_branch },
    { "stargazers_count", &Self::stargazers_count },
    { "forks_count", &Self::forks_count },
    { "subscribers_count", &Self::subscribers_count },
    { "open_issues_count", &Self::open_issues_count },
    { "size", &Self::size },
    { "pushed_at", &Self::pushed_at },
    { "html_url", &Self::html_url },
    { "owner", &Self::owner },
    { "license", &Self::license })

NORLA_JSON_RECORD(GithubRepositoryReadme,
    { "path", &Self::path },
    { "content", &Self::content })

NORLA_JSON_RECORD(GithubRepositoryTreeEntry,
    { "path", &Self::path },
    { "mode", &Self::mode },
    { "type", &Self::type },
    { "sha", &Self::sha },
    { "size", &Self::size },
    { "url", &Self::url })

NORLA_JSON_RECORD(GithubRepositoryTree,
    { "sha", &Self::sha },
    { "url", &Self::url },
    { "tree", &Self::tree },
    { "truncated", &Self::truncated })

NORLA_JSON_RECORD(GithubRepositoryBranchCommit,
    { "sha", &Self::sha },
    { "url", &Self::url })

NORLA_JSON_RECORD(GithubRepositoryBranch,
    { "name", &Self::name },
    { "commit", &Self::commit },
    { "protected", &Self::protected_ })
// clang-format on

} // namespace workspace::api

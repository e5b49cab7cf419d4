// A repository's details, README, file tree and branches, and the signed-in user's
// repositories. These answers carry no envelope except the user's list.

#include "workspace/api/api_call.h"
#include "workspace/core/unicode_text.h"

namespace workspace::api {

using detail::Method;
using detail::StatusMapping;

// The path is built first, so an owner or name that repository_path refuses returns its error
// before anything is sent.
ApiResult<GithubRepositoryDetails> ApiClient::fetch_github_repository_details(
    std::string_view owner, std::string_view repo) const
{
    auto call = detail::authed_call(*this, Method::Get, TRY(detail::repository_path(owner, repo)));
    auto response = TRY(detail::send(*this, call, StatusMapping::Plain));
    return TRY(detail::read_body<GithubRepositoryDetails>(response));
}

ApiResult<std::optional<GithubRepositoryReadme>> ApiClient::fetch_github_repository_readme(
    std::string_view owner, std::string_view repo, std::optional<std::string_view> ref) const
{
    auto call = detail::authed_call(*this, Method::Get, TRY(detail::repository_path(owner, repo)) + "/readme");
    // The ref is optional twice over: an absent one and one of blanks only both leave the
    // parameter out, while " main " is sent as "main".
    if (ref) {
        if (auto trimmed = trim_unicode_whitespace(*ref); !trimmed.empty())
            call.query("ref", std::string(trimmed));
    }
    // Uses transmit instead of send because send would already turn a 404 into an error under the
    // Plain mapping; here the raw status is needed first.
    auto response = TRY(detail::transmit(*this, call));
    // No README at that ref is an answer, not a failure.
    if (response.status == 404)
        return std::nullopt;
    // Must stay after the 404 check and before the body is read, so that other failure statuses
    // become errors and are not parsed as a README.
    TRY(detail::map_status(response, StatusMapping::Plain));
    return TRY(detail::read_body<GithubRepositoryReadme>(response));
}

ApiResult<GithubRepositoryTree> ApiClient::fetch_github_repository_tree(
    std::string_view owner, std::string_view repo, std::string_view ref) const
{
    // A branch such as feature/login keeps its "/" as path separators.
    auto path = TRY(detail::repository_path(owner, repo)) + "/trees/" + detail::encode_path_keeping_slashes(ref);
    // The ref is part of the path and is not trimmed, unlike the README's ref. Other reserved
    // characters are still encoded, so "a/b c" ends the path as "/trees/a/b%20c".
    auto call = detail::authed_call(*this, Method::Get, std::move(path));
    call.query("recursive", "1");
    auto response = TRY(detail::send(*this, call, StatusMapping::Plain));
    return TRY(detail::read_body<GithubRepositoryTree>(response));
}

ApiResult<std::vector<GithubRepositoryBranch>> ApiClient::fetch_github_repository_branches(
    std::string_view owner, std::string_view repo) const
{
    // Branches arrive as a bare JSON array, hence the vector type given to read_body below.
    auto call = detail::authed_call(*this, Method::Get, TRY(detail::repository_path(owner, repo)) + "/branches");
    auto response = TRY(detail::send(*this, call, StatusMapping::Plain));
    return TRY(detail::read_body<std::vector<GithubRepositoryBranch>>(response));
}

ApiResult<std::vector<GithubUserRepository>> ApiClient::fetch_github_user_repositories() const
{
    auto call = detail::authed_call(*this, Method::Get, "/github/repos/me");
    auto response = TRY(detail::send(*this, call, StatusMapping::Plain));
    // The list sits inside a response object, so that type is parsed and its repositories member
    // handed on.
    return TRY(detail::read_body<GithubUserRepositoriesResponse>(response)).repositories;
}

} // namespace workspace::api

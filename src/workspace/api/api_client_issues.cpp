// One issue and the comments of its conversation. A pull request's conversation comments
// are written here too, under the pull request's number.

#include "workspace/api/api_call.h"

namespace workspace::api {

using detail::Method;
using detail::StatusMapping;

namespace {

// Gives "/github/repos/acme/widgets/issues/17" for acme, widgets and 17. A refused owner or
// repository name comes back as an error, which the callers' TRY passes on before anything is
// sent.
Result<std::string> issue_path(std::string_view owner, std::string_view repo, std::uint64_t number)
{
    return TRY(detail::repository_path(owner, repo)) + "/issues/" + std::to_string(number);
}

// Extends issue_path(), so the name check applies here too; comment 8101 of issue 17 ends in
// "/issues/17/comments/8101".
Result<std::string> comment_path(
    std::string_view owner, std::string_view repo, std::uint64_t number, std::uint64_t comment_id)
{
    return TRY(issue_path(owner, repo, number)) + "/comments/" + std::to_string(comment_id);
}

// The text as given, an empty one included.
detail::JsonBody body_of(std::string_view body)
{
    // Gives {"body":"..."}. An empty text stays in the object as {"body":""}, which is how an
    // update can blank a description.
    return std::move(detail::JsonBody().text("body", body));
}

} // namespace

ApiResult<GithubIssueDetails> ApiClient::fetch_github_repository_issue_details(
    std::string_view owner, std::string_view repo, std::uint64_t number) const
{
    auto call = detail::authed_call(*this, Method::Get, TRY(issue_path(owner, repo, number)));
    // With Plain, a failure status is reported by its status text, such as "unexpected status: 404
    // Not Found", and not by the service's own message.
    auto response = TRY(detail::send(*this, call, StatusMapping::Plain));
    // The record arrives wrapped in an outer object; only its `issue` member is handed back.
    return TRY(detail::read_body<GithubIssueDetailsResponse>(response)).issue;
}

ApiResult<GithubIssueDescriptionUpdate> ApiClient::update_issue_description(
    std::string_view owner, std::string_view repo, std::uint64_t number, std::string_view body) const
{
    auto call = detail::authed_call(*this, Method::Patch, TRY(issue_path(owner, repo, number)));
    call.json(body_of(body));
    auto response = TRY(detail::send(*this, call, StatusMapping::Plain));
    return TRY(detail::read_body<GithubIssueDescriptionUpdateResponse>(response)).issue;
}

ApiResult<GithubIssueDetailsComment> ApiClient::create_issue_comment(
    std::string_view owner, std::string_view repo, std::uint64_t number, std::string_view body) const
{
    // A new comment has no id yet, so the path stops at the collection; the id comes back in the
    // returned comment.
    auto call = detail::authed_call(*this, Method::Post, TRY(issue_path(owner, repo, number)) + "/comments");
    call.json(body_of(body));
    auto response = TRY(detail::send(*this, call, StatusMapping::Plain));
    return TRY(detail::read_body<GithubIssueCommentResponse>(response)).comment;
}

ApiResult<GithubIssueDetailsComment> ApiClient::update_issue_comment(std::string_view owner, std::string_view repo,
    std::uint64_t number, std::uint64_t comment_id, std::string_view body) const
{
    // The comment is addressed under its issue, so both numbers are needed, not the comment id
    // alone.
    auto call = detail::authed_call(*this, Method::Patch, TRY(comment_path(owner, repo, number, comment_id)));
    call.json(body_of(body));
    auto response = TRY(detail::send(*this, call, StatusMapping::Plain));
    return TRY(detail::read_body<GithubIssueCommentResponse>(response)).comment;
}

ApiResult<void> ApiClient::delete_issue_comment(
    std::string_view owner, std::string_view repo, std::uint64_t number, std::uint64_t comment_id) const
{
    auto call = detail::authed_call(*this, Method::Delete, TRY(comment_path(owner, repo, number, comment_id)));
    // Only failure matters here: TRY returns the error, and the body of a successful answer is not
    // read.
    TRY(detail::send(*this, call, StatusMapping::Plain));
    return {};
}

} // namespace workspace::api

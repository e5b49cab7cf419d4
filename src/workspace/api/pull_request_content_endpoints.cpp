// What a pull request holds: files, commits, reviews, comments, checks and merge readiness.

#include "workspace/api/api_call.h"
#include "workspace/core/unicode_text.h"

namespace workspace::api {

using detail::Method;
using detail::StatusMapping;

namespace {

// GET "/github/pr/{number}{suffix}" read as `Envelope`.
template<typename Envelope>
ApiResult<Envelope> fetch(const ApiClient& client, std::string_view owner, std::string_view repo, std::uint64_t number,
    std::string_view suffix, StatusMapping mapping)
{
    // Each TRY hands a failure straight back to the caller, so nothing is sent when the call
    // cannot be built, and the body is not read when `mapping` has turned the status into an
    // error.
    auto call = TRY(detail::pull_request_call(client, Method::Get, owner, repo, number, suffix));
    auto response = TRY(detail::send(client, call, mapping));
    return TRY(detail::read_body<Envelope>(response));
}

} // namespace

// Builds its call by hand instead of through fetch(), which has no way to add a query parameter.
ApiResult<std::vector<GithubPullRequestFile>> ApiClient::fetch_pull_request_files(std::string_view owner,
    std::string_view repo, std::uint64_t number, std::optional<std::string_view> commit_sha) const
{
    auto call = TRY(detail::pull_request_call(*this, Method::Get, owner, repo, number, "/files"));
    // Presence decides, not content: an engaged but empty sha still sends "commitSha=", while
    // nullopt sends no such parameter. The sha goes out as given, with no check of its form.
    if (commit_sha)
        call.query("commitSha", std::string(*commit_sha));
    auto response = TRY(detail::send(*this, call, StatusMapping::Plain));
    return TRY(detail::read_body<GithubPullRequestFilesResponse>(response)).files;
}

ApiResult<std::vector<GithubPullRequestCommit>> ApiClient::fetch_pull_request_commits(
    std::string_view owner, std::string_view repo, std::uint64_t number) const
{
    return TRY((fetch<GithubPullRequestCommitsResponse>(*this, owner, repo, number, "/commits", StatusMapping::Plain)))
        .commits;
}

ApiResult<std::vector<GithubPullRequestReview>> ApiClient::fetch_pull_request_reviews(
    std::string_view owner, std::string_view repo, std::uint64_t number) const
{
    return TRY((fetch<GithubPullRequestReviewsResponse>(*this, owner, repo, number, "/reviews", StatusMapping::Plain)))
        .reviews;
}

// Posts to the path that fetch_pull_request_reviews() reads, but the answer wraps a single
// `review`, so it needs its own envelope type.
ApiResult<GithubPullRequestReview> ApiClient::submit_pull_request_review(std::string_view owner, std::string_view repo,
    std::uint64_t number, GithubPullRequestReviewEvent event, std::string_view text) const
{
    auto call = TRY(detail::pull_request_call(*this, Method::Post, owner, repo, number, "/reviews"));
    // Only the ends are cut. "\n Please  split\n\nthis. " becomes "Please  split\n\nthis.", with
    // inner spaces and blank lines kept.
    auto trimmed = trim_unicode_whitespace(text);
    detail::JsonBody body;
    body.value("event", event);
    // An approval may come without words, so Approve with " \n\t " sends the event alone. For the
    // other events the key stays even when the text is blank: Comment with "" sends "body":"".
    if (!(event == GithubPullRequestReviewEvent::Approve && trimmed.empty()))
        body.text("body", trimmed);
    call.json(std::move(body));
    auto response = TRY(detail::send(*this, call, StatusMapping::Plain));
    return TRY(detail::read_body<GithubPullRequestReviewResponse>(response)).review;
}

// Reads "/comments", the same collection the create, reply, update and delete calls below work on.
// The "/issue-comments" list is separate and has its own type.
ApiResult<std::vector<GithubPullRequestReviewComment>> ApiClient::fetch_pull_request_review_comments(
    std::string_view owner, std::string_view repo, std::uint64_t number) const
{
    return TRY(
        (fetch<GithubPullRequestCommentsResponse>(*this, owner, repo, number, "/comments", StatusMapping::Plain)))
        .comments;
}

ApiResult<GithubPullRequestReviewComment> ApiClient::create_pull_request_review_comment(
    std::string_view owner, std::string_view repo, std::uint64_t number, const NewReviewComment& comment) const
{
    auto call = TRY(detail::pull_request_call(*this, Method::Post, owner, repo, number, "/comments"));
    detail::JsonBody body;
    // Texts go out untrimmed and empty ones are still sent, unlike in a review. `line` is written
    // as a JSON number. The chain order is the key order in the body, which the tests compare as
    // an exact string.
    body.text("body", comment.body)
        .text("path", comment.path)
        .text("commitId", comment.commit_id)
        .value("line", comment.line)
        .text("side", comment.side);
    // The two range fields are tested separately, so one can be sent without the other: start_line
    // 1 with no start_side adds just "startLine":1. Nothing here checks that the start lies before
    // `line`.
    if (comment.start_line)
        body.value("startLine", *comment.start_line);
    if (comment.start_side)
        body.text("startSide", *comment.start_side);
    call.json(std::move(body));
    auto response = TRY(detail::send(*this, call, StatusMapping::Plain));
    return TRY(detail::read_body<GithubPullRequestCommentResponse>(response)).comment;
}

// Here `number` picks the pull request and `comment_id` the comment being answered. The result is
// the comment in the response, read from the same envelope as for a new comment.
ApiResult<GithubPullRequestReviewComment> ApiClient::reply_pull_request_review_comment(std::string_view owner,
    std::string_view repo, std::uint64_t number, std::uint64_t comment_id, std::string_view body) const
{
    auto suffix = "/comments/" + std::to_string(comment_id) + "/replies";
    auto call = TRY(detail::pull_request_call(*this, Method::Post, owner, repo, number, suffix));
    call.json(detail::JsonBody().text("body", body));
    auto response = TRY(detail::send(*this, call, StatusMapping::Plain));
    return TRY(detail::read_body<GithubPullRequestCommentResponse>(response)).comment;
}

ApiResult<GithubPullRequestReviewComment> ApiClient::update_pull_request_review_comment(std::string_view owner,
    std::string_view repo, std::uint64_t number, std::uint64_t comment_id, std::string_view body) const
{
    // Same path as the delete below; the method alone tells an edit from a removal. For pull
    // request 12 and comment 77 it is "/github/pr/12/comments/77".
    auto suffix = "/comments/" + std::to_string(comment_id);
    auto call = TRY(detail::pull_request_call(*this, Method::Patch, owner, repo, number, suffix));
    call.json(detail::JsonBody().text("body", body));
    auto response = TRY(detail::send(*this, call, StatusMapping::Plain));
    return TRY(detail::read_body<GithubPullRequestCommentResponse>(response)).comment;
}

ApiResult<void> ApiClient::delete_pull_request_review_comment(
    std::string_view owner, std::string_view repo, std::uint64_t number, std::uint64_t comment_id) const
{
    auto suffix = "/comments/" + std::to_string(comment_id);
    auto call = TRY(detail::pull_request_call(*this, Method::Delete, owner, repo, number, suffix));
    // The status alone decides the outcome. The response body is not read, so an empty 204 counts
    // as success.
    TRY(detail::send(*this, call, StatusMapping::Plain));
    return {};
}

ApiResult<std::vector<GithubPullRequestIssueComment>> ApiClient::fetch_pull_request_issue_comments(
    std::string_view owner, std::string_view repo, std::uint64_t number) const
{
    return TRY((fetch<GithubPullRequestIssueCommentsResponse>(
                   *this, owner, repo, number, "/issue-comments", StatusMapping::Plain)))
        .comments;
}

// Uses ApiErrors where the lists above use Plain: a 404 with {"error": "Pull request not found"}
// reaches the caller as an ApiError holding 404 and that message. Under Plain the same answer
// would read "unexpected status: 404 Not Found".
ApiResult<GithubPullRequestChecksSummary> ApiClient::fetch_pull_request_checks(
    std::string_view owner, std::string_view repo, std::uint64_t number) const
{
    return TRY((fetch<GithubPullRequestChecksSummaryResponse>(
                   *this, owner, repo, number, "/checks", StatusMapping::ApiErrors)))
        .checks;
}

ApiResult<GithubPullRequestMergeReadiness> ApiClient::fetch_pull_request_merge_readiness(
    std::string_view owner, std::string_view repo, std::uint64_t number) const
{
    // ApiErrors again, so the caller can show the service's own message. A bare 401 becomes
    // "unauthorized" and carries no ApiError.
    return TRY((fetch<GithubPullRequestMergeReadinessResponse>(
                   *this, owner, repo, number, "/merge-readiness", StatusMapping::ApiErrors)))
        .merge_readiness;
}

} // namespace workspace::api

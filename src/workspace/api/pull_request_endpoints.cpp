// Operations on one pull request's details and state, and the repository-scoped creation
// and branch lookup.

#include "workspace/api/api_call.h"
#include "workspace/core/unicode_text.h"

namespace workspace::api {

using detail::Method;
using detail::StatusMapping;

namespace {

// The trimmed text, none when absent or blank.
std::optional<std::string_view> trimmed_non_blank(std::optional<std::string_view> text)
{
    // Absent and blank both end as nullopt, so callers need a single test before adding a key. The
    // result is a view and not a copy: the caller's text must stay alive until it has been put
    // into the body.
    if (!text)
        return std::nullopt;
    // The trim knows Unicode spaces as well as ASCII ones: a no-break space before "Body\n\nmore"
    // and an ideographic space after it are both removed, and the inner blank line stays.
    auto trimmed = trim_unicode_whitespace(*text);
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

// The one-name changes share their shape: `key` holds a list of exactly `name`.
ApiResult<void> change_one(const ApiClient& client, Method method, std::string_view owner, std::string_view repo,
    std::uint64_t number, std::string_view suffix, std::string_view key, std::string_view name)
{
    auto call = TRY(detail::pull_request_call(client, method, owner, repo, number, suffix));
    // With key "labels" and name "bug" the body is {"labels":["bug"]}. It is sent for Delete as
    // well, since the path names the collection and not the entry to remove. The name is neither
    // trimmed nor checked for being empty.
    call.json(detail::JsonBody().value(key, std::vector { std::string(name) }));
    // Sent for its status alone; the answer is not read, so callers that need the new list must
    // fetch it again.
    TRY(detail::send(client, call, StatusMapping::ApiErrors));
    return {};
}

// Both directions are a Post with the same body, and `suffix` alone decides which state is asked
// for. The pull request is named twice, by `number` in the path and by `pull_request_id` in the
// body, and nothing here checks that the two match.
ApiResult<void> change_draft_state(const ApiClient& client, std::string_view owner, std::string_view repo,
    std::uint64_t number, std::string_view suffix, std::string_view pull_request_id)
{
    auto call = TRY(detail::pull_request_call(client, Method::Post, owner, repo, number, suffix));
    call.json(detail::JsonBody().text("pullRequestId", pull_request_id));
    TRY(detail::send(client, call, StatusMapping::ApiErrors));
    return {};
}

} // namespace

ApiResult<GithubPullRequestDetails> ApiClient::fetch_pull_request_details(
    std::string_view owner, std::string_view repo, std::uint64_t number) const
{
    // No suffix, so the path ends at the number: "/github/pr/42".
    auto call = TRY(detail::pull_request_call(*this, Method::Get, owner, repo, number));
    auto response = TRY(detail::send(*this, call, StatusMapping::Plain));
    // The details are required here. A null "pullRequest" fails while the body is read, unlike in
    // the branch lookup at the end.
    return TRY(detail::read_body<GithubPullRequestDetailsResponse>(response)).pull_request;
}

ApiResult<GithubPullRequestDescriptionUpdate> ApiClient::update_pull_request_description(
    std::string_view owner, std::string_view repo, std::uint64_t number, std::string_view body) const
{
    auto call = TRY(detail::pull_request_call(*this, Method::Patch, owner, repo, number));
    // Sent exactly as given, outer spaces and line breaks included, so a caller that wants them
    // gone must trim first.
    call.json(detail::JsonBody().text("body", body));
    auto response = TRY(detail::send(*this, call, StatusMapping::Plain));
    return TRY(detail::read_body<GithubPullRequestDescriptionUpdateResponse>(response)).pull_request;
}

ApiResult<GithubPullRequestMergeResult> ApiClient::merge_pull_request(std::string_view owner, std::string_view repo,
    std::uint64_t number, GithubPullRequestMergeMethod method, std::string_view expected_head_sha,
    std::optional<std::string_view> commit_title, std::optional<std::string_view> commit_message) const
{
    auto call = TRY(detail::pull_request_call(*this, Method::Put, owner, repo, number, "/merge"));
    detail::JsonBody body;
    // Both keys are always present, even when the sha is empty. The sha tells the service which
    // head the caller expects to merge.
    body.value("method", method).text("expectedHeadSha", expected_head_sha);
    // Leaving the key out is how "no title given" is expressed, so "   " has the same effect as
    // nullopt, while " Add retry budget (#42) " is sent trimmed. The message below follows the
    // same rule.
    if (auto title = trimmed_non_blank(commit_title))
        body.text("commitTitle", *title);
    if (auto message = trimmed_non_blank(commit_message))
        body.text("commitMessage", *message);
    call.json(std::move(body));
    // ApiErrors keeps the reason for a refusal, for example a 409 with "Head branch was
    // modified.", which a plain status text would lose.
    auto response = TRY(detail::send(*this, call, StatusMapping::ApiErrors));
    return TRY(detail::read_body<GithubPullRequestMergeResultResponse>(response)).merge_result;
}

ApiResult<void> ApiClient::update_pull_request_branch(
    std::string_view owner, std::string_view repo, std::uint64_t number) const
{
    // A Put with no JSON body, so the request carries no Content-Type either.
    auto call = TRY(detail::pull_request_call(*this, Method::Put, owner, repo, number, "/update-branch"));
    TRY(detail::send(*this, call, StatusMapping::ApiErrors));
    return {};
}

ApiResult<void> ApiClient::convert_pull_request_to_draft(
    std::string_view owner, std::string_view repo, std::uint64_t number, std::string_view pull_request_id) const
{
    return change_draft_state(*this, owner, repo, number, "/convert-to-draft", pull_request_id);
}

ApiResult<void> ApiClient::mark_pull_request_ready_for_review(
    std::string_view owner, std::string_view repo, std::uint64_t number, std::string_view pull_request_id) const
{
    return change_draft_state(*this, owner, repo, number, "/ready-for-review", pull_request_id);
}

ApiResult<void> ApiClient::add_pull_request_label(
    std::string_view owner, std::string_view repo, std::uint64_t number, std::string_view label) const
{
    // Suffix and key happen to be the same word here. For assignees and reviewers below they
    // differ, so take care not to mix up the two arguments.
    return change_one(*this, Method::Post, owner, repo, number, "/labels", "labels", label);
}

ApiResult<void> ApiClient::remove_pull_request_label(
    std::string_view owner, std::string_view repo, std::uint64_t number, std::string_view label) const
{
    return change_one(*this, Method::Delete, owner, repo, number, "/labels", "labels", label);
}

ApiResult<void> ApiClient::add_pull_request_assignee(
    std::string_view owner, std::string_view repo, std::uint64_t number, std::string_view login) const
{
    // The key is "users", not the name of the path. The reviewer calls use the same key.
    return change_one(*this, Method::Post, owner, repo, number, "/assignees", "users", login);
}

ApiResult<void> ApiClient::remove_pull_request_assignee(
    std::string_view owner, std::string_view repo, std::uint64_t number, std::string_view login) const
{
    return change_one(*this, Method::Delete, owner, repo, number, "/assignees", "users", login);
}

ApiResult<void> ApiClient::request_pull_request_reviewer(
    std::string_view owner, std::string_view repo, std::uint64_t number, std::string_view login) const
{
    return change_one(*this, Method::Post, owner, repo, number, "/requested-reviewers", "users", login);
}

ApiResult<void> ApiClient::remove_pull_request_reviewer(
    std::string_view owner, std::string_view repo, std::uint64_t number, std::string_view login) const
{
    return change_one(*this, Method::Delete, owner, repo, number, "/requested-reviewers", "users", login);
}

// Addressed by repository path, "/github/repos/acme/widgets/pr", since there is no number yet. The
// calls above carry org and repo in the query instead.
ApiResult<GithubPullRequest> ApiClient::create_pull_request(std::string_view owner, std::string_view repo,
    std::string_view head_branch, std::string_view title, std::string_view base, std::optional<std::string_view> body,
    bool draft) const
{
    auto path = TRY(detail::repository_path(owner, repo)) + "/pr";
    auto call = detail::authed_call(*this, Method::Post, std::move(path));
    // The head branch travels in the query, untrimmed, while the base goes in the body.
    // "feature/retry-budget" is sent as "branch=feature%2Fretry-budget".
    call.query("branch", std::string(head_branch));
    detail::JsonBody json;
    // Title and base are trimmed but never dropped: a title of "   " is sent as "", and it is left
    // to the service to accept or refuse it.
    json.text("title", trim_unicode_whitespace(title)).text("base", trim_unicode_whitespace(base));
    if (auto text = trimmed_non_blank(body))
        json.text("body", *text);
    // False is expressed by leaving the key out, so "draft":false is never sent.
    if (draft)
        json.value("draft", true);
    call.json(std::move(json));
    auto response = TRY(detail::send(*this, call, StatusMapping::ApiErrors));
    auto created = TRY(detail::read_body<GithubPullRequestResponse>(response)).pull_request;
    // The envelope is shared with the branch lookup, where a missing pull request is a normal
    // answer. After a creation it is an error, and without this test the dereference below would
    // act on an empty optional.
    if (!created)
        return platform::fail("Missing pull request in response");
    return std::move(*created);
}

ApiResult<std::optional<GithubPullRequest>> ApiClient::fetch_pull_request_for_branch(
    std::string_view owner, std::string_view repo, std::string_view branch) const
{
    auto path = TRY(detail::repository_path(owner, repo)) + "/pr/branch";
    auto call = detail::authed_call(*this, Method::Get, std::move(path));
    call.query("branch", std::string(branch));
    // Plain, so a 404 is an error and does not mean "no pull request for this branch".
    auto response = TRY(detail::send(*this, call, StatusMapping::Plain));
    // The optional is passed through: {} and {"pullRequest": null} both give a successful result
    // holding nullopt. Callers must check for failure first and then for presence.
    return TRY(detail::read_body<GithubPullRequestResponse>(response)).pull_request;
}

} // namespace workspace::api
